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

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ScreenLayout.h"
#include "sys/Opener.h"
#include "sys/Process.h"
#include "sys/ProcessEntry.h"
#include "sys/RandrScreen.h"
#include "sys/Signals.h"
#include "sys/XConnection.h"
#include "sys/XErrorTrap.h"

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

// A property of `window` that lists windows (format 32, each a long); empty when it is absent.
std::vector<unsigned long> WindowList(Display* dpy, Window window, const char* property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> ids;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, property, False), 0, 65536, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* list = reinterpret_cast<const unsigned long*>(data);
      ids.assign(list, list + count);
    }
    XFree(data);
  }
  return ids;
}

class X11Platform final : public Platform {
 public:
  int GetDeviceCaps(int index) override {
    Display* dpy = Connection();
    if (dpy == nullptr) return 0;
    switch (index) {
      case HORZRES:
        return ScreenSizeNow().Width;
      case VERTRES:
        return ScreenSizeNow().Height;
      case LOGPIXELSX:
      case LOGPIXELSY: {
        const core::XftDpiSetting setting = XftDpi(dpy);
        // Said once per value, though the display test reads it several times.
        if (setting.Rejected() && setting.Value != rejectedDpi_) {
          rejectedDpi_ = setting.Value;
          WriteError("quillore: ignoring Xft.dpi \"" + setting.Value +
                     "\": not a number of dots per inch from 1 to " +
                     std::to_string(core::kMaxXftDpi) + "; taking it as unset (96)\n");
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

  ScreenSize ScreenSizeNow() override {
    Display* dpy = Connection();
    if (dpy == nullptr) return {};
    // A round trip gives the size as it is now, also right after a switch.
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth);
    return {static_cast<int>(w), static_cast<int>(h)};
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
    if ((mode.dmFields & DM_BITSPERPEL) &&
        mode.dmBitsPerPel != static_cast<uint32_t>(GetDeviceCaps(BITSPIXEL))) {
      return DISP_CHANGE_BADMODE;  // X cannot change the depth of a running screen
    }
    if ((mode.dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) != (DM_PELSWIDTH | DM_PELSHEIGHT)) {
      return DISP_CHANGE_BADMODE;  // only whole sizes are asked for
    }
    const int width = static_cast<int>(mode.dmPelsWidth);
    const int height = static_cast<int>(mode.dmPelsHeight);
    const int rate = (mode.dmFields & DM_DISPLAYFREQUENCY) ? int(mode.dmDisplayFrequency) : 0;
    // Asking for the size the switch was made from puts back the whole layout of then.
    if (switch_ && rate == 0 && width == switch_->Before.Width &&
        height == switch_->Before.Height) {
      return PutBack();
    }
    const std::optional<core::ScreenReading> now = ReadScreen(dpy);
    if (!now) return DISP_CHANGE_FAILED;
    // A screen already at that size is not switched, so nothing is put back later.
    if (rate == 0 && now->Width == width && now->Height == height) return DISP_CHANGE_SUCCESSFUL;
    const core::SwitchPlan plan = core::PlanScreenSwitch(*now, width, height, rate);
    if (!plan.Switch) return DISP_CHANGE_BADMODE;
    core::ScreenSwitch next = *plan.Switch;
    if (switch_) next.Before = switch_->Before;  // what was there before the first switch
    TellGuardian(next);  // it watches from before the change
    if (!ApplyLayout(dpy, next.After, *now)) {
      if (switch_) TellGuardian(*switch_);
      return DISP_CHANGE_FAILED;
    }
    switch_ = next;
    return DISP_CHANGE_SUCCESSFUL;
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
    StartResult result;
    result.Facts = LookAtLetter(path);
    result.Decision = core::DecideLetter(result.Facts);
    // The program is the file itself, also when its name has no slash; only wine and the
    // opener are looked up on PATH.
    ProcessStart start;
    switch (result.Decision.Action) {
      case core::LetterAction::Start: start.Argv = {path}; break;
      case core::LetterAction::StartWithWine: start.Argv = {"wine", path}; break;
      case core::LetterAction::Open: start.Argv = {"xdg-open", path}; break;
      case core::LetterAction::Nothing: return result;
    }
    start.SearchPath = result.Decision.Action != core::LetterAction::Start;
    const StartedProcess started = StartProcess(start);
    result.Pid = started.Pid;
    result.Error = started.Error;
    if (!started) {
      result.Decision.Problem =
          core::RefusalProblem(result.Facts, result.Decision.Action, started.Error);
    }
    return result;
  }

  // The sizes name what the guardian is for; the exact layouts reach it with the switch.
  std::vector<ClientWindow> ClientWindows() override {
    Display* dpy = Connection();
    if (dpy == nullptr) return {};
    const Window root = DefaultRootWindow(dpy);
    const std::vector<unsigned long> listed = WindowList(dpy, root, "_NET_CLIENT_LIST");
    const std::vector<unsigned long> stacking = WindowList(dpy, root, "_NET_CLIENT_LIST_STACKING");
    std::vector<ClientWindow> clients;
    // A window may be gone by the time it is asked about: that one is left out.
    ErrorTrap trap(dpy);
    for (unsigned long id : listed) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(dpy, id, &attributes) == 0) continue;
      const auto at = std::find(stacking.begin(), stacking.end(), id);
      clients.push_back({static_cast<uint32_t>(id), attributes.map_state == IsViewable,
                         at == stacking.end() ? -1 : static_cast<int>(at - stacking.begin())});
    }
    trap.Finish();
    return clients;
  }

  std::string WindowManagerName() override {
    Display* dpy = Connection();
    if (dpy == nullptr) return {};
    const std::vector<unsigned long> check =
        WindowList(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return {};
    ErrorTrap trap(dpy);  // the check window of a window manager that has gone
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, check[0], XInternAtom(dpy, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      if (format == 8) name.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    trap.Finish();
    return name;
  }

  void PrepareScreenGuardian(int, int, int, int) override {
    if (guardianPid_ <= 0) SpawnGuardian();
  }

  bool StartScreenGuardian(int, int, int, int) override {
    if (guardianPid_ <= 0 && !SpawnGuardian()) return false;
    return WaitUntilGuardianReady();
  }

  void StopScreenGuardian() override {
    AlsoSendOnSignal(-1, 0);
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

  int ScreenGuardianSocket() const override { return guardianReady_ ? guardianFd_ : -1; }

  bool ServeScreenGuardian() override {
    if (!guardianReady_) return true;
    if (ReadFromGuardian(0)) return true;
    // It hung up: a guardian killed, or one whose server connection could not come back.
    WriteError("quillore: the screen guardian ended; starting a new one\n");
    ForgetGuardian();
    if (SpawnGuardian() && WaitUntilGuardianReady()) {
      if (switch_) TellGuardian(*switch_);
      return true;
    }
    WriteError("quillore: no new screen guardian could start; if the menu is killed, the "
               "screen stays as the menu set it\n");
    return false;
  }

 private:
  // Puts back what the switch changed, if the screen is still as the switch left it; a screen
  // changed since (by the user, or by the guardian on a signal) is left as it is.
  long PutBack() {
    // A signal asked the guardian to put the screen back: its answer comes first.
    if (SignalSentRequest()) {
      for (int waited = 0; waited < 3000 && !guardianRestored_ && guardianReady_; waited += 50) {
        if (!ReadFromGuardian(50)) break;
      }
    }
    const RestoreResult result = RestoreIfAsSet(Connection(), *switch_);
    if (result == RestoreResult::Failed) return DISP_CHANGE_FAILED;
    switch_.reset();
    return DISP_CHANGE_SUCCESSFUL;
  }

  // Sends the guardian the layouts to watch; from then on a signal asks it to put the screen
  // back at once.
  void TellGuardian(const core::ScreenSwitch& watched) {
    if (!guardianReady_) return;
    const std::string line =
        "L" + core::EncodeLayout(watched.Before) + ";" + core::EncodeLayout(watched.After) + "\n";
    (void)!send(guardianFd_, line.data(), line.size(), MSG_NOSIGNAL);
    AlsoSendOnSignal(guardianFd_, 'T');
  }

  // Reads what the guardian said within `ms` milliseconds; false once it has hung up.
  bool ReadFromGuardian(int ms) {
    pollfd in{guardianFd_, POLLIN, 0};
    if (poll(&in, 1, ms) <= 0) return true;
    char bytes[16];
    const ssize_t n = recv(guardianFd_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    for (ssize_t i = 0; i < n; ++i) guardianRestored_ = guardianRestored_ || bytes[i] == 'd';
    return n > 0;
  }

  bool WaitUntilGuardianReady() {
    if (guardianReady_) return true;
    // It says it is ready once it holds its own connection to the server.
    pollfd ready{guardianFd_, POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, 5000) != 1 || read(guardianFd_, &byte, 1) != 1 || byte != 'r') {
      ForgetGuardian();
      return false;
    }
    guardianReady_ = true;
    return true;
  }

  void ForgetGuardian() {
    AlsoSendOnSignal(-1, 0);
    close(guardianFd_);
    kill(guardianPid_, SIGKILL);  // gone already, or of no use
    ReapWithin(guardianPid_, 1000);
    guardianPid_ = -1;
    guardianFd_ = -1;
    guardianReady_ = false;
  }

  // Starts the guardian's process without waiting for it; false when it could not start.
  bool SpawnGuardian() {
    Display* dpy = Connection();
    if (dpy == nullptr) return false;
    // One end stays here, close-on-exec, so that nothing started later keeps it open: the
    // guardian sees the end of the stream exactly when this process is gone.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const std::string path = GuardianPath();
    ProcessStart guardian{{path, DisplayString(dpy)}};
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
    guardianReady_ = false;
    guardianRestored_ = false;
    return true;
  }

  Display* Connection() {
    // Once more at the platform's first use: the toolkit, started since, sets a handler too.
    if (!lostDisplayHandled_) {
      HandleLostDisplay();
      lostDisplayHandled_ = true;
    }
    return XConnection();
  }

  bool lostDisplayHandled_ = false;
  std::string rejectedDpi_;  // the last Xft.dpi value reported as ignored
  pid_t guardianPid_ = -1;
  int guardianFd_ = -1;
  bool guardianReady_ = false;
  bool guardianRestored_ = false;  // it said it put the screen back on a signal's request
  std::optional<core::ScreenSwitch> switch_;  // the switch made, until it is put back
};

}  // namespace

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
