#pragma once
// The system services the program uses, behind one interface so that tests can swap them:
// device measurements, screen sizes, the current directory and starting programs.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/LetterFile.h"

namespace sys {

// Indices of GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// A display-mode record: a template of the screen's mode with a mask of the fields to apply.
constexpr uint32_t DM_BITSPERPEL = 0x00040000;
constexpr uint32_t DM_PELSWIDTH = 0x00080000;
constexpr uint32_t DM_PELSHEIGHT = 0x00100000;
constexpr uint32_t DM_DISPLAYFREQUENCY = 0x00400000;

struct DevMode {
  uint32_t dmFields = 0;
  uint32_t dmBitsPerPel = 0;
  uint32_t dmPelsWidth = 0;
  uint32_t dmPelsHeight = 0;
  uint32_t dmDisplayFrequency = 0;
};

constexpr long DISP_CHANGE_SUCCESSFUL = 0;
constexpr long DISP_CHANGE_FAILED = -1;
constexpr long DISP_CHANGE_BADMODE = -2;

// What became of a press on a letter's file: what the file is, what was decided (and, when
// the system refused the start, why), the system's error, and the process started (the
// program, wine or the opener: a child of ours the caller reaps), -1 when there is none.
struct StartResult {
  core::LetterFacts Facts;
  core::LetterDecision Decision;
  int Error = 0;
  pid_t Pid = -1;
  bool Started() const { return Decision.Problem == core::LetterProblem::Nothing; }
  explicit operator bool() const { return Started(); }
};

// A top-level window the window manager lists among its clients: whether it is shown now
// (viewable) and its place in the stacking order from the bottom (-1 when none is given).
struct ScreenSize {
  int Width = 0, Height = 0;
};

struct ClientWindow {
  uint32_t Id = 0;
  bool Shown = false;
  int Stacking = -1;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Measurement of the screen by one of the indices above; 0 for an unknown index.
  virtual int GetDeviceCaps(int index) = 0;

  // The screen's width and height (HORZRES and VERTRES) as they are now, read together.
  virtual ScreenSize ScreenSizeNow() { return {GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES)}; }

  // Entry `modeNum` of the screen's list of modes; false when there is no such entry.
  virtual bool EnumDisplaySettings(uint32_t modeNum, DevMode* mode) = 0;

  // Applies the fields of `mode` named by its mask, at once and without saving anything. A
  // size is switched to only where exactly what was there can be put back; asking for the
  // size switched from then puts back all of it, provided the screen is still as the switch
  // left it (a screen changed since stays as it is, and that counts as success).
  virtual long ChangeDisplaySettings(const DevMode& mode, uint32_t flags) = 0;

  // The process's current directory, whole; nothing when it cannot be read.
  virtual std::optional<std::string> GetCurrentDirectory() = 0;

  // Opens a letter's file as the press decides (core/LetterFile.h): a program is started
  // directly, a Windows program by wine, a document is handed to xdg-open; the path never
  // passes through a shell. Reads the file: callable from any thread, meant for a worker.
  virtual StartResult ShellExecute(const std::string& path) = 0;

  // Starts the screen guardian: a process of its own that puts the screen back to
  // fromWidth x fromHeight should this program end without saying that it did so itself,
  // provided the screen is then still at toWidth x toHeight. False when none could start.
  virtual bool StartScreenGuardian(int fromWidth, int fromHeight, int toWidth,
                                   int toHeight) = 0;

  // Lets the guardian's process start ahead of StartScreenGuardian with the same sizes, which
  // then only waits until it is ready. Until the screen is switched it has nothing to put back.
  virtual void PrepareScreenGuardian(int /*fromWidth*/, int /*fromHeight*/, int /*toWidth*/,
                                     int /*toHeight*/) {}

  // The window manager's clients (_NET_CLIENT_LIST), and the name it gives itself; nothing
  // without a window manager that publishes them.
  virtual std::vector<ClientWindow> ClientWindows() { return {}; }
  virtual std::string WindowManagerName() { return {}; }

  // Tells a running guardian that the screen needs it no more, and waits for it to end.
  virtual void StopScreenGuardian() = 0;

  // The running guardian's socket, which becomes readable when it has something to say or
  // has hung up; -1 when none runs.
  virtual int ScreenGuardianSocket() const { return -1; }

  // Reads what the guardian's socket holds; a guardian that hung up is replaced by a new one,
  // with one line on standard error. False when no new one could start.
  virtual bool ServeScreenGuardian() { return true; }
};

// The X11 and POSIX implementation, connected to $DISPLAY.
Platform& DesktopPlatform();

// Why the X display cannot be reached, as one line that says what to do; nothing when a
// connection to $DISPLAY opens.
std::optional<std::string> XDisplayProblem();

}  // namespace sys
