// X11 (XRandR) and POSIX implementation of the system services.
#include "sys/Platform.h"

#include "core/XftDpi.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sys/Process.h"
#include "sys/Signals.h"
#include "sys/XConnection.h"

namespace sys {
namespace {

// Bits per pixel of the screen's pixel format for a given depth.
int BitsPerPixelForDepth(int depth) {
  if (depth <= 8) return depth;
  if (depth <= 16) return 16;
  return 32;
}

// Xft.dpi as the desktop publishes it in the root window's resources, read afresh.
core::XftDpiSetting XftDpi(Display* dpy) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  core::XftDpiSetting setting;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, 0, 1 << 20, False,
                         XA_STRING, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    setting = core::XftDpiFromResources(std::string_view(reinterpret_cast<char*>(data), count));
    XFree(data);
  }
  return setting;
}

struct ScreenConfigDeleter {
  void operator()(XRRScreenConfiguration* c) const { XRRFreeScreenConfigInfo(c); }
};
using ScreenConfig = std::unique_ptr<XRRScreenConfiguration, ScreenConfigDeleter>;

int OnLostDisplay(Display*) { EndOnLostDisplay(); }

// Waits up to `ms` milliseconds for `pid` to end and reaps it; false if it still runs.
bool ReapWithin(pid_t pid, int ms) {
  for (int waited = 0;; waited += 5) {
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (waited >= ms) return false;
    usleep(5000);
  }
}

// The guardian's executable, beside the running program's own.
std::string GuardianPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "quillore-guardian";
  return (self.parent_path() / "quillore-guardian").string();
}

class X11Platform final : public Platform {
 public:
  int GetDeviceCaps(int index) override {
    Display* dpy = Connection();
    if (dpy == nullptr) return 0;
    switch (index) {
      case HORZRES:
      case VERTRES: {
        // A round trip gives the size as it is now, also right after a switch.
        Window root;
        int x, y;
        unsigned w, h, border, depth;
        XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth);
        return static_cast<int>(index == HORZRES ? w : h);
      }
      case LOGPIXELSX:
      case LOGPIXELSY: {
        const core::XftDpiSetting setting = XftDpi(dpy);
        // Said once per value, though the display test reads it several times.
        if (setting.Rejected() && setting.Value != rejectedDpi_) {
          rejectedDpi_ = setting.Value;
          std::cerr << "quillore: ignoring Xft.dpi \"" << setting.Value
                    << "\": not a number of dots per inch from 1 to " << core::kMaxXftDpi
                    << "; taking it as unset (96)\n";
        }
        return setting.Dpi > 0 ? setting.Dpi : 96;
      }
      case PLANES:
        return 1;
      case BITSPIXEL:
        return BitsPerPixelForDepth(DefaultDepth(dpy, DefaultScreen(dpy)));
      default:
        return 0;
    }
  }

  bool EnumDisplaySettings(uint32_t modeNum, DevMode* mode) override {
    Display* dpy = Connection();
    if (dpy == nullptr || mode == nullptr) return false;
    ScreenConfig config(XRRGetScreenInfo(dpy, DefaultRootWindow(dpy)));
    if (!config) return false;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config.get(), &count);
    if (sizes == nullptr || modeNum >= static_cast<uint32_t>(count)) return false;
    int rateCount = 0;
    short* rates = XRRConfigRates(config.get(), static_cast<int>(modeNum), &rateCount);
    *mode = DevMode{};
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = BitsPerPixelForDepth(DefaultDepth(dpy, DefaultScreen(dpy)));
    mode->dmPelsWidth = sizes[modeNum].width;
    mode->dmPelsHeight = sizes[modeNum].height;
    mode->dmDisplayFrequency = rateCount > 0 ? rates[0] : 0;
    return true;
  }

  long ChangeDisplaySettings(const DevMode& mode, uint32_t /*flags*/) override {
    Display* dpy = Connection();
    if (dpy == nullptr) return DISP_CHANGE_FAILED;
    Window root = DefaultRootWindow(dpy);
    ScreenConfig config(XRRGetScreenInfo(dpy, root));
    if (!config) return DISP_CHANGE_FAILED;
    if ((mode.dmFields & DM_BITSPERPEL) &&
        mode.dmBitsPerPel != static_cast<uint32_t>(GetDeviceCaps(BITSPIXEL))) {
      return DISP_CHANGE_BADMODE;  // X cannot change the depth of a running screen
    }
    Rotation rotation;
    SizeID sizeIndex = XRRConfigCurrentConfiguration(config.get(), &rotation);
    if (mode.dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) {
      int count = 0;
      XRRScreenSize* sizes = XRRConfigSizes(config.get(), &count);
      int found = -1;
      for (int i = 0; i < count && found < 0; ++i) {
        bool widthOk = !(mode.dmFields & DM_PELSWIDTH) ||
                       static_cast<uint32_t>(sizes[i].width) == mode.dmPelsWidth;
        bool heightOk = !(mode.dmFields & DM_PELSHEIGHT) ||
                        static_cast<uint32_t>(sizes[i].height) == mode.dmPelsHeight;
        if (widthOk && heightOk) found = i;
      }
      if (found < 0) return DISP_CHANGE_BADMODE;
      sizeIndex = static_cast<SizeID>(found);
    }
    if (mode.dmFields & DM_DISPLAYFREQUENCY) {
      // The server answers a rate it does not offer with an X error, which would end the
      // program; such a rate is refused here instead.
      int rateCount = 0;
      short* rates = XRRConfigRates(config.get(), sizeIndex, &rateCount);
      bool offered = false;
      for (int i = 0; i < rateCount; ++i) {
        offered = offered || static_cast<uint32_t>(rates[i]) == mode.dmDisplayFrequency;
      }
      if (!offered) return DISP_CHANGE_BADMODE;
    }
    Status status;
    if (mode.dmFields & DM_DISPLAYFREQUENCY) {
      status = XRRSetScreenConfigAndRate(dpy, config.get(), root, sizeIndex, rotation,
                                         static_cast<short>(mode.dmDisplayFrequency),
                                         CurrentTime);
    } else {
      status = XRRSetScreenConfig(dpy, config.get(), root, sizeIndex, rotation, CurrentTime);
    }
    XSync(dpy, False);
    return status == RRSetConfigSuccess ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  }

  std::optional<std::string> GetCurrentDirectory() override {
    std::vector<char> buffer(256);
    for (;;) {
      if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
      if (errno != ERANGE) return std::nullopt;
      buffer.resize(buffer.size() * 2);
    }
  }

  StartResult ShellExecute(const std::string& path) override {
    // The exec itself tells a program from another file, so nothing checked beforehand can
    // go stale before the start. The program is the file itself, also when its name has no
    // slash; only the opener is looked up on PATH.
    const StartedProcess program = StartProcess({{path}});
    if (program) return {true, false, 0, program.Pid};
    if (program.Error != EACCES) return {false, false, program.Error};
    // Not executable: the desktop opens it.
    ProcessStart opener{{"xdg-open", path}};
    opener.SearchPath = true;
    const StartedProcess handed = StartProcess(opener);
    return {static_cast<bool>(handed), true, handed.Error, handed.Pid};
  }

  void PrepareScreenGuardian(int fromWidth, int fromHeight, int toWidth, int toHeight) override {
    if (guardianPid_ <= 0) SpawnGuardian({fromWidth, fromHeight, toWidth, toHeight});
  }

  bool StartScreenGuardian(int fromWidth, int fromHeight, int toWidth, int toHeight) override {
    const std::array<int, 4> sizes{fromWidth, fromHeight, toWidth, toHeight};
    if (guardianPid_ > 0 && guardianSizes_ != sizes) StopScreenGuardian();
    if (guardianPid_ <= 0 && !SpawnGuardian(sizes)) return false;
    if (guardianReady_) return true;
    // It says it is ready once it holds its own connection to the server.
    pollfd ready{guardianFd_, POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, 5000) != 1 || read(guardianFd_, &byte, 1) != 1 || byte != 'r') {
      kill(guardianPid_, SIGKILL);
      ReapWithin(guardianPid_, 1000);
      close(guardianFd_);
      guardianPid_ = -1;
      guardianFd_ = -1;
      return false;
    }
    guardianReady_ = true;
    return true;
  }

  void StopScreenGuardian() override {
    if (guardianPid_ <= 0) return;
    const char done = 'R';
    (void)!send(guardianFd_, &done, 1, MSG_NOSIGNAL);  // it may be gone already
    close(guardianFd_);
    if (!ReapWithin(guardianPid_, 2000)) {
      kill(guardianPid_, SIGKILL);
      ReapWithin(guardianPid_, 1000);
    }
    guardianPid_ = -1;
    guardianFd_ = -1;
    guardianReady_ = false;
  }

 private:
  // Starts the guardian's process without waiting for it; false when it could not start.
  bool SpawnGuardian(const std::array<int, 4>& sizes) {
    Display* dpy = Connection();
    if (dpy == nullptr) return false;
    // One end stays here, close-on-exec, so that nothing started later keeps it open: the
    // guardian sees the end of the stream exactly when this process is gone.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const std::string path = GuardianPath();
    ProcessStart guardian{{path, DisplayString(dpy)}};
    for (int size : sizes) {
      char digits[12];
      const auto [last, ec] = std::to_chars(digits, digits + sizeof digits, size);
      guardian.Argv.emplace_back(digits, last);
    }
    guardian.Stdin = ends[1];
    const StartedProcess started = StartProcess(guardian);
    close(ends[1]);
    if (!started) {
      close(ends[0]);
      return false;
    }
    const pid_t pid = started.Pid;
    guardianPid_ = pid;
    guardianFd_ = ends[0];
    guardianSizes_ = sizes;
    guardianReady_ = false;
    return true;
  }

  Display* Connection() {
    // Once more at the platform's first use: the toolkit, started since, sets a handler too.
    if (!lostDisplayHandled_) {
      XSetIOErrorHandler(OnLostDisplay);
      lostDisplayHandled_ = true;
    }
    return XConnection();
  }

  bool lostDisplayHandled_ = false;
  std::string rejectedDpi_;  // the last Xft.dpi value reported as ignored
  pid_t guardianPid_ = -1;
  int guardianFd_ = -1;
  std::array<int, 4> guardianSizes_{};  // from width, from height, to width, to height
  bool guardianReady_ = false;
};

}  // namespace

Display* XConnection() {
  static Display* display = nullptr;
  if (display == nullptr) {
    XSetIOErrorHandler(OnLostDisplay);
    display = XOpenDisplay(nullptr);
  }
  return display;
}

Platform& DesktopPlatform() {
  static X11Platform platform;
  return platform;
}

std::optional<std::string> XDisplayProblem() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
      return "no X display: DISPLAY is not set and this Wayland session offers no XWayland; "
             "enable XWayland or start an X server and set DISPLAY (the README shows a private "
             "one)";
    }
    return "no X display: DISPLAY is not set; start an X server and set DISPLAY to it (e.g. "
           "DISPLAY=:0), or see the README for a private one";
  }
  if (XConnection() != nullptr) return std::nullopt;  // kept for the services that follow
  return std::string("cannot open the X display DISPLAY=") + name +
         ": start an X server there or set DISPLAY to one that runs (the README shows a "
         "private one)";
}

}  // namespace sys
