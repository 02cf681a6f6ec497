#pragma once
// A screen and a desktop that tests set up and watch: sizes, depth, dpi, what is started.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sys/Opener.h"
#include "sys/Platform.h"

class FakePlatform : public sys::Platform {
 public:
  int width = 1024, height = 768, bitsPerPixel = 32, dpiX = 96, dpiY = 96;
  std::vector<std::pair<uint32_t, uint32_t>> sizes{{1024, 768}, {800, 600}, {640, 480}};
  bool refuseChanges = false;
  bool changesHaveNoEffect = false;  // answered with success, the size stays (as XWayland)
  std::vector<sys::DevMode> changeRequests;
  std::optional<std::string> currentDirectory = std::string("/tmp");
  std::vector<std::string> started;
  std::mutex startedLock;  // guards `started` while presses run
  // The answer every start gives, when a test scripts one; otherwise the press's own decision
  // on the real file, with the start itself only recorded.
  std::optional<sys::StartResult> startResult;
  struct Guard {
    int fromWidth, fromHeight, toWidth, toHeight;
    size_t changesBefore;  // screen changes asked before it started
    bool running;
  };
  std::vector<Guard> guardians;  // every guardian started, and whether it still runs
  std::vector<Guard> prepared;   // every guardian let start ahead

  int GetDeviceCaps(int index) override {
    switch (index) {
      case sys::HORZRES: return width;
      case sys::VERTRES: return height;
      case sys::LOGPIXELSX: return dpiX;
      case sys::LOGPIXELSY: return dpiY;
      case sys::PLANES: return 1;
      case sys::BITSPIXEL: return bitsPerPixel;
      default: return 0;
    }
  }
  bool EnumDisplaySettings(uint32_t modeNum, sys::DevMode* mode) override {
    if (modeNum >= sizes.size()) return false;
    *mode = {};
    mode->dmFields = sys::DM_BITSPERPEL | sys::DM_PELSWIDTH | sys::DM_PELSHEIGHT;
    mode->dmBitsPerPel = bitsPerPixel;
    mode->dmPelsWidth = sizes[modeNum].first;
    mode->dmPelsHeight = sizes[modeNum].second;
    return true;
  }
  long ChangeDisplaySettings(const sys::DevMode& mode, uint32_t) override {
    changeRequests.push_back(mode);
    if (refuseChanges) return sys::DISP_CHANGE_FAILED;
    for (auto [w, h] : sizes) {
      if (w == mode.dmPelsWidth && h == mode.dmPelsHeight) {
        if (changesHaveNoEffect) return sys::DISP_CHANGE_SUCCESSFUL;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return sys::DISP_CHANGE_SUCCESSFUL;
      }
    }
    return sys::DISP_CHANGE_BADMODE;
  }
  std::optional<std::string> GetCurrentDirectory() override { return currentDirectory; }
  std::vector<sys::ClientWindow> clients;  // what the window manager lists
  std::string windowManager;
  std::vector<sys::ClientWindow> ClientWindows() override { return clients; }
  std::string WindowManagerName() override { return windowManager; }

  // Called on the press's worker thread; tests read `started` once the press is answered.
  sys::StartResult ShellExecute(const std::string& path) override {
    sys::StartResult r;
    if (startResult) {
      r = *startResult;
    } else {
      r.Facts = sys::LookAtLetter(path);
      r.Decision = core::DecideLetter(r.Facts);
    }
    if (r.Decision.Action != core::LetterAction::Nothing) {
      // Presses in quick succession run on workers of their own at once.
      std::lock_guard<std::mutex> hold(startedLock);
      started.push_back(path);
    }
    return r;
  }
  bool StartScreenGuardian(int fromWidth, int fromHeight, int toWidth, int toHeight) override {
    guardians.push_back({fromWidth, fromHeight, toWidth, toHeight, changeRequests.size(), true});
    return true;
  }
  void PrepareScreenGuardian(int fromWidth, int fromHeight, int toWidth, int toHeight) override {
    prepared.push_back({fromWidth, fromHeight, toWidth, toHeight, changeRequests.size(), false});
  }
  void StopScreenGuardian() override {
    if (!guardians.empty()) guardians.back().running = false;
  }
  bool GuardianRunning() const { return !guardians.empty() && guardians.back().running; }
};
