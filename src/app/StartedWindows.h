#pragma once
// Keeps a started program in sight where the window manager keeps a full-screen window above
// new ones (tiling ones such as i3): while a started program's window would be hidden behind
// the menu, the menu steps out of the way; once the programs it started have ended and their
// windows are gone, it comes back full screen, on top. Where new windows come above the menu
// (stacking window managers such as openbox) nothing changes.
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "sys/Platform.h"

class StartedWindows {
 public:
  struct Hooks {
    std::function<void()> StepAside;  // the menu leaves the screen to the started program
    std::function<void()> ComeBack;   // the menu is full screen and on top again
    std::function<std::vector<uint32_t>()> OwnWindows;  // the menu's own top-level windows
  };
  StartedWindows(sys::Platform& platform, Hooks hooks);

  // A program (or the opener) was started; Ended when it has ended.
  void Started();
  void Ended();
  bool SteppedAside() const { return aside_; }
  // Comes back at once, whatever windows the programs left (a kiosk's menu after a program).
  void ComeBackNow();

  // How often the window manager's list of windows is read while a start is watched, and how
  // long after the last start new windows are looked for.
  static constexpr int kLookMs = 250;
  static constexpr int kWatchMs = 10000;
  // After stepping aside, the menu comes back no sooner than this after the last start: an
  // opener ends at once, the application it starts shows its window later.
  static constexpr int kSettleMs = 3000;

 private:
  void Look();
  bool HidesNewWindows() const;

  sys::Platform& platform_;
  Hooks hooks_;
  QTimer timer_;
  QElapsedTimer lastStart_;
  std::set<uint32_t> before_;        // the clients there before the starts being watched
  std::map<uint32_t, int> theirs_;   // the clients that came since, with how often seen
  int running_ = 0;
  int hiddenLooks_ = 0;
  bool aside_ = false;
  bool sawTheirs_ = false;  // a window came since the last start
  bool learned_ = false;  // a new window was seen hidden behind the menu in this run
};
