// The X11/POSIX system services against a private X server (started by with_xvnc.py), and the
// Outils routines on top of them. The server's own answers come through a connection of the
// test's, so the platform is never checked against itself.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Outils.h"
#include "core/ScreenLayout.h"
#include "sys/MenuClaim.h"
#include "sys/Platform.h"
#include "sys/Process.h"
#include "vcl/Forms.h"

// Last: Xlib's macros (Status, Bool, None) collide with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/socket.h>

#include "sys/RandrScreen.h"
#include "sys/Signals.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Size& s) {
  return os << s.width << "x" << s.height;
}

// The server as the test's own connection sees it.
class ServerView {
 public:
  ServerView() : dpy_(XOpenDisplay(nullptr)) {}
  ~ServerView() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  ServerView(const ServerView&) = delete;
  ServerView& operator=(const ServerView&) = delete;

  bool Connected() const { return dpy_ != nullptr; }
  Display* Dpy() const { return dpy_; }

  // Asked with a round trip: the cached screen size of a connection goes stale after a switch.
  Size RootSize() const {
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy_, DefaultRootWindow(dpy_), &root, &x, &y, &w, &h, &border, &depth);
    return {static_cast<int>(w), static_cast<int>(h)};
  }

  int RootDepth() const {
    Window root;
    int x, y;
    unsigned w, h, border, depth = 0;
    XGetGeometry(dpy_, DefaultRootWindow(dpy_), &root, &x, &y, &w, &h, &border, &depth);
    return static_cast<int>(depth);
  }

  // Bits per pixel of the server's pixmap format for the root depth.
  int BitsPerPixel() const {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy_, &count);
    int bpp = 0;
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == RootDepth()) bpp = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) XFree(formats);
    return bpp;
  }

  struct Mode {
    Size size;
    short firstRate;
  };
  std::vector<Mode> Modes() const {
    std::vector<Mode> modes;
    XRRScreenConfiguration* config = XRRGetScreenInfo(dpy_, DefaultRootWindow(dpy_));
    if (config == nullptr) return modes;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    for (int i = 0; i < count; ++i) {
      int rateCount = 0;
      short* rates = XRRConfigRates(config, i, &rateCount);
      modes.push_back({{sizes[i].width, sizes[i].height}, rateCount > 0 ? rates[0] : short(0)});
    }
    XRRFreeScreenConfigInfo(config);
    return modes;
  }

  // Puts the screen back to `size` without going through the code under test.
  void SetSize(Size size) {
    XRRScreenConfiguration* config = XRRGetScreenInfo(dpy_, DefaultRootWindow(dpy_));
    if (config == nullptr) return;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    Rotation rotation;
    XRRConfigCurrentConfiguration(config, &rotation);
    for (int i = 0; i < count; ++i) {
      if (sizes[i].width == size.width && sizes[i].height == size.height) {
        XRRSetScreenConfig(dpy_, config, DefaultRootWindow(dpy_), i, rotation, CurrentTime);
        break;
      }
    }
    XRRFreeScreenConfigInfo(config);
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
};

constexpr Size kServerSize{1024, 768};

// Whatever xrandr tells of the screen (CRTCs, outputs, modes, transforms), without the
// timestamps that every change moves on.
std::string RandrState() {
  std::string text;
  FILE* out = popen("xrandr --verbose --current | grep -v Timestamp:", "r");
  if (out == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  pclose(out);
  return text;
}

int Xrandr(const std::string& args) { return std::system(("xrandr " + args).c_str()); }

// Whether `done` comes true within `timeout`, asked every 10 ms.
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Whether `kept` stays true for `span`: what must not happen has had that long to happen.
template <typename Predicate>
bool HoldsFor(Predicate kept, std::chrono::milliseconds span) {
  return !WaitFor([&] { return !kept(); }, span);
}

int ExpectedBitsPerPixel() {
  const char* text = std::getenv("QUILLORE_EXPECTED_BPP");
  return text != nullptr ? std::atoi(text) : 0;
}

sys::DevMode SizeRequest(uint32_t width, uint32_t height) {
  sys::DevMode mode;
  mode.dmFields = sys::DM_PELSWIDTH | sys::DM_PELSHEIGHT;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  return mode;
}

// Screen tests start and end at the server's size.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Connected()) << "no X server on DISPLAY";
    ASSERT_NE(ExpectedBitsPerPixel(), 0) << "QUILLORE_EXPECTED_BPP is not set";
    view_.SetSize(kServerSize);
    ASSERT_EQ(view_.RootSize(), kServerSize);
  }
  void TearDown() override { view_.SetSize(kServerSize); }

  Size PlatformSize() {
    return {platform_.GetDeviceCaps(sys::HORZRES), platform_.GetDeviceCaps(sys::VERTRES)};
  }

  sys::Platform& platform_ = sys::DesktopPlatform();
  ServerView view_;
};

TEST_F(ScreenTest, DeviceMeasurementsAreTheServers) {
  // The server's pixel format is what the wrapper asked for: 16 bits at depth 16, 32 at 24.
  ASSERT_EQ(view_.BitsPerPixel(), ExpectedBitsPerPixel());

  EXPECT_EQ(PlatformSize(), kServerSize);
  EXPECT_EQ(platform_.GetDeviceCaps(sys::BITSPIXEL), ExpectedBitsPerPixel());
  EXPECT_EQ(platform_.GetDeviceCaps(sys::PLANES), 1);
  for (int unknown : {0, 4, 9, 89, 1000, -1}) {
    EXPECT_EQ(platform_.GetDeviceCaps(unknown), 0) << "index " << unknown;
  }
}

TEST_F(ScreenTest, SwitchChangesTheSizeAtOnceAndKeepsTheDepth) {
  const int depth = view_.RootDepth();

  ASSERT_EQ(platform_.ChangeDisplaySettings(SizeRequest(800, 600), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(view_.RootSize(), (Size{800, 600}));
  EXPECT_EQ(PlatformSize(), (Size{800, 600}));

  ASSERT_EQ(platform_.ChangeDisplaySettings(SizeRequest(1024, 768), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(view_.RootSize(), kServerSize);
  EXPECT_EQ(PlatformSize(), kServerSize);
  EXPECT_EQ(view_.RootDepth(), depth);
  EXPECT_EQ(platform_.GetDeviceCaps(sys::BITSPIXEL), ExpectedBitsPerPixel());
}

TEST_F(ScreenTest, RequestTheServerCannotMeetIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    sys::DevMode mode;
  };
  sys::DevMode otherDepth = SizeRequest(800, 600);
  otherDepth.dmFields |= sys::DM_BITSPERPEL;
  otherDepth.dmBitsPerPel = ExpectedBitsPerPixel() == 16 ? 32 : 16;
  sys::DevMode noSuchRate = SizeRequest(800, 600);
  noSuchRate.dmFields |= sys::DM_DISPLAYFREQUENCY;
  noSuchRate.dmDisplayFrequency = 7;
  const Case cases[] = {
      {"size not offered", SizeRequest(801, 601)},
      {"width of one mode, height of another", SizeRequest(1024, 600)},
      {"no size at all", SizeRequest(0, 0)},
      {"offered size at another depth", otherDepth},
      {"offered size at a rate not offered", noSuchRate},
  };
  for (const Case& c : cases) {
    EXPECT_NE(platform_.ChangeDisplaySettings(c.mode, 0), sys::DISP_CHANGE_SUCCESSFUL) << c.what;
    EXPECT_EQ(view_.RootSize(), kServerSize) << c.what;
    EXPECT_EQ(PlatformSize(), kServerSize) << c.what;
  }
}

TEST_F(ScreenTest, SwitchAndPutBackLeaveTheWholeLayoutAsItWas) {
  const std::string before = RandrState();
  ASSERT_NE(before.find("VNC-0 connected 1024x768+0+0"), std::string::npos) << before;
  ASSERT_EQ(platform_.ChangeDisplaySettings(SizeRequest(800, 600), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  EXPECT_NE(RandrState().find("VNC-0 connected 800x600+0+0"), std::string::npos);
  ASSERT_EQ(platform_.ChangeDisplaySettings(SizeRequest(1024, 768), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(RandrState(), before);
}

TEST_F(ScreenTest, PuttingBackLeavesASizeChosenSinceTheSwitch) {
  ASSERT_EQ(platform_.ChangeDisplaySettings(SizeRequest(800, 600), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  view_.SetSize({1280, 1024});  // the user's choice
  EXPECT_EQ(platform_.ChangeDisplaySettings(SizeRequest(1024, 768), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(view_.RootSize(), (Size{1280, 1024}));
}

// The other layouts one CRTC cannot put back are the planner's table; this server lets its
// screen grow past its output (its built-in modes cannot be removed).
TEST_F(ScreenTest, ScreenLargerThanItsOutputIsNotSwitched) {
  ASSERT_EQ(Xrandr("--fb 1280x900"), 0);
  const std::string before = RandrState();
  EXPECT_NE(platform_.ChangeDisplaySettings(SizeRequest(800, 600), 0),
            sys::DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(RandrState(), before);
  ASSERT_EQ(Xrandr("-s 1024x768"), 0);
}

// The guardian on its own, no menu beside it: whatever it puts back, only it can have.
class GuardianTest : public ScreenTest {
 protected:
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    ScreenTest::TearDown();
  }

  // Starts the guardian, waits until it is ready and tells it the switch to 800 x 600.
  void StartWatching() {
    const char* path = std::getenv("QUILLORE_GUARDIAN");
    ASSERT_NE(path, nullptr) << "QUILLORE_GUARDIAN is not set";
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(ends[1], STDIN_FILENO);
      execl(path, path, DisplayString(view_.Dpy()), nullptr);
      _exit(127);
    }
    close(ends[1]);
    socket_ = ends[0];
    ASSERT_EQ(Receive(), 'r');
    const auto screen = sys::ReadScreen(view_.Dpy());
    ASSERT_TRUE(screen.has_value());
    const core::SwitchPlan plan = core::PlanScreenSwitch(*screen, 800, 600);
    ASSERT_TRUE(plan.Switch.has_value()) << plan.Refusal;
    Send("L" + core::EncodeLayout(plan.Switch->Before) + ";" +
         core::EncodeLayout(plan.Switch->After) + "\n");
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }

  // The next byte the guardian sends within 5 s; 0 for none.
  char Receive() {
    pollfd in{socket_, POLLIN, 0};
    char byte = 0;
    if (poll(&in, 1, 5000) != 1 || read(socket_, &byte, 1) != 1) return 0;
    return byte;
  }

  // The guardian's exit status once it has ended within 5 s; -1 when it runs on.
  int Ended() {
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5s)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void HangUp() {
    close(socket_);
    socket_ = -1;
  }

  pid_t pid_ = -1;
  int socket_ = -1;
};

TEST_F(GuardianTest, PutsBackWhatTheSwitchChangedWhenTheMenuIsGoneOrASignalAsks) {
  const std::string before = RandrState();
  struct Case {
    const char* what;
    bool signalled;  // a signal's request, else the menu gone
  };
  for (const Case c : {Case{"the menu gone", false}, Case{"a signal's request", true}}) {
    StartWatching();
    view_.SetSize({800, 600});  // the switch, made here rather than by the platform
    ASSERT_EQ(view_.RootSize(), (Size{800, 600}));
    if (c.signalled) {
      Send("T");
      EXPECT_EQ(Receive(), 'd') << c.what;
      EXPECT_EQ(view_.RootSize(), kServerSize) << c.what;
      Send("R");
    }
    HangUp();
    EXPECT_EQ(Ended(), 0) << c.what;
    EXPECT_TRUE(WaitFor([&] { return view_.RootSize() == kServerSize; }, 5s)) << c.what;
    EXPECT_EQ(RandrState(), before) << c.what;
  }
}

TEST_F(GuardianTest, LeavesAScreenThatIsNoLongerAsTheSwitchLeftIt) {
  struct Case {
    const char* what;
    Size picked;     // the user's choice after the switch
    bool toldDone;   // the menu said it needs watching no more
  };
  const Case cases[] = {
      {"the user picked another size", {1280, 1024}, false},
      {"the menu said it was done", {800, 600}, true},
  };
  for (const Case& c : cases) {
    StartWatching();
    view_.SetSize({800, 600});
    view_.SetSize(c.picked);
    if (c.toldDone) Send("R");
    HangUp();
    EXPECT_EQ(Ended(), 0) << c.what;
    EXPECT_TRUE(HoldsFor([&] { return view_.RootSize() == c.picked; }, 300ms)) << c.what;
    view_.SetSize(kServerSize);
  }
}

// The handler's own request to the guardian: sent by the signal itself, whatever the event
// loop is doing, and the signal still reaches the loop.
TEST(TerminationSignalTest, EachSignalAlsoSendsTheRequestToTheGuardiansSocket) {
  const int caught = sys::CatchTerminationSignals();
  ASSERT_GE(caught, 0);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  sys::AlsoSendOnSignal(ends[0], 'T');
  EXPECT_FALSE(sys::SignalSentRequest());
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    raise(signo);
    char byte = 0;
    EXPECT_EQ(recv(ends[1], &byte, 1, MSG_DONTWAIT), 1) << signo;
    EXPECT_EQ(byte, 'T') << signo;
    EXPECT_EQ(sys::TakeCaughtSignal(caught), signo);
  }
  EXPECT_TRUE(sys::SignalSentRequest());
  sys::AlsoSendOnSignal(-1, 0);  // no guardian: nothing is sent, the signal still arrives
  raise(SIGTERM);
  char byte = 0;
  EXPECT_EQ(recv(ends[1], &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_EQ(sys::TakeCaughtSignal(caught), SIGTERM);
  close(ends[0]);
  close(ends[1]);
}

TEST_F(ScreenTest, ModeListIsTheServersSizeList) {
  const std::vector<ServerView::Mode> modes = view_.Modes();
  ASSERT_FALSE(modes.empty());

  for (uint32_t i = 0; i < modes.size(); ++i) {
    sys::DevMode mode;
    ASSERT_TRUE(platform_.EnumDisplaySettings(i, &mode)) << "mode " << i;
    // A complete record: every field is filled in and marked.
    EXPECT_EQ(mode.dmFields, sys::DM_BITSPERPEL | sys::DM_PELSWIDTH | sys::DM_PELSHEIGHT |
                                 sys::DM_DISPLAYFREQUENCY)
        << "mode " << i;
    EXPECT_EQ((Size{int(mode.dmPelsWidth), int(mode.dmPelsHeight)}), modes[i].size)
        << "mode " << i;
    EXPECT_EQ(mode.dmBitsPerPel, uint32_t(ExpectedBitsPerPixel())) << "mode " << i;
    EXPECT_EQ(mode.dmDisplayFrequency, uint32_t(modes[i].firstRate)) << "mode " << i;
    EXPECT_GT(mode.dmDisplayFrequency, 0u) << "mode " << i;
  }

  sys::DevMode untouched;
  untouched.dmPelsWidth = 12345;
  for (uint32_t past : {uint32_t(modes.size()), uint32_t(modes.size() + 1), UINT32_MAX}) {
    EXPECT_FALSE(platform_.EnumDisplaySettings(past, &untouched)) << "mode " << past;
  }
  EXPECT_EQ(untouched.dmPelsWidth, 12345u);
}

// Xft.dpi is set with xrdb on the test's server; each case starts with no resources.
class DpiTest : public ::testing::Test {
 protected:
  static int Xrdb(const std::string& args, const std::string& input = "") {
    std::string command = "xrdb -nocpp " + args;
    if (!input.empty()) command = "printf '%s\\n' '" + input + "' | " + command;
    return std::system(command.c_str());
  }
  void SetUp() override { ASSERT_EQ(Xrdb("-remove"), 0); }
  void TearDown() override { Xrdb("-remove"); }

  sys::Platform& platform_ = sys::DesktopPlatform();
};

TEST_F(DpiTest, LogicalDpiIsXftDpiReadAfreshElse96) {
  EXPECT_EQ(platform_.GetDeviceCaps(sys::LOGPIXELSX), 96);
  EXPECT_EQ(platform_.GetDeviceCaps(sys::LOGPIXELSY), 96);

  struct Case {
    const char* resources;
    int dpi;
  };
  const Case cases[] = {
      {"Xft.dpi: 120", 120},
      {"Xft.antialias: 1\nXft.dpi: 144\nXft.hinting: 1", 144},
      {"Xft.dpi: 96", 96},
      {"Xft.antialias: 1", 96},
      {"Xft.dpi: 95.6", 96},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Xrdb("-remove"), 0);
    ASSERT_EQ(Xrdb("-merge", c.resources), 0);
    // Same platform object, same connection: nothing may be cached between calls.
    EXPECT_EQ(platform_.GetDeviceCaps(sys::LOGPIXELSX), c.dpi) << c.resources;
    EXPECT_EQ(platform_.GetDeviceCaps(sys::LOGPIXELSY), c.dpi) << c.resources;
  }
}

// A value that is no sensible figure counts as unset, and is said once on standard error
// however often it is read.
TEST_F(DpiTest, AbsurdXftDpiIsUnsetAndSaidOnce) {
  for (const std::string value : {"1e59", "nan", "-1e12"}) {
    ASSERT_EQ(Xrdb("-remove"), 0);
    ASSERT_EQ(Xrdb("-merge", "Xft.dpi: " + value), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(platform_.GetDeviceCaps(sys::LOGPIXELSX), 96) << value;
      EXPECT_EQ(platform_.GetDeviceCaps(sys::LOGPIXELSY), 96) << value;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("Xft.dpi \"" + value + "\""), std::string::npos) << said;
  }
}

// A private scratch tree (by its real path); the current directory is put back afterwards.
class ScratchDir {
 public:
  ScratchDir() : cwd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    std::string pattern = (fs::temp_directory_path() / "quillore-sys-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = fs::canonical(pattern);
  }
  ~ScratchDir() {
    if (cwd_ >= 0) {
      EXPECT_EQ(fchdir(cwd_), 0);
      close(cwd_);
    }
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool Ready() const { return cwd_ >= 0 && !root_.empty(); }
  const fs::path& Root() const { return root_; }

 private:
  int cwd_;
  fs::path root_;
};

class ScratchTest : public ::testing::Test {
 private:
  ScratchDir scratch_;

 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Ready()); }
  const fs::path& root_ = scratch_.Root();
};

using CurrentDirectoryTest = ScratchTest;

// A directory under `base` whose absolute path is exactly `length` characters long.
fs::path PathOfLength(const fs::path& base, size_t length) {
  std::string path = base.string();
  while (length - path.size() > 201) path += "/" + std::string(200, 'd');
  path += "/" + std::string(length - path.size() - 1, 'e');
  return path;
}

TEST_F(CurrentDirectoryTest, GivesTheWholePathOfAnyLength) {
  sys::Platform& platform = sys::DesktopPlatform();
  // Around the first buffer's size and its doublings, up to just under the system's limit.
  for (size_t length : {size_t(255), size_t(256), size_t(511), size_t(512), size_t(1500),
                        size_t(PATH_MAX - 1)}) {
    const fs::path dir = PathOfLength(root_, length);
    ASSERT_EQ(dir.string().size(), length);
    fs::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0) << length;
    EXPECT_EQ(platform.GetCurrentDirectory(), std::optional<std::string>(dir.string()))
        << length;
  }
}

TEST_F(CurrentDirectoryTest, RootAndRemovedDirectory) {
  sys::Platform& platform = sys::DesktopPlatform();
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(platform.GetCurrentDirectory(), std::optional<std::string>("/"));

  const fs::path gone = root_ / "gone";
  fs::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  fs::remove(gone);
  EXPECT_EQ(platform.GetCurrentDirectory(), std::nullopt);
}

// Files that ShellExecute opens, each reporting to a log of its own by absolute path.
class ShellExecuteTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (HasFailure()) return;
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "/usr/bin:/bin";
    // Nothing of the test's may be a child when the checks for leftover children run.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    odd_ = root_ / "dir with space 'quote\" $(touch x) and\nnewline";
    fs::create_directories(odd_);
    run_ = root_ / "run";
    fs::create_directories(run_);
    logs_ = root_ / "logs";
    fs::create_directories(logs_);
    stubs_ = root_ / "stubs";
    fs::create_directories(stubs_);
    // Stands in for the desktop's opener: logs how many arguments it got and what they are.
    WriteScript(stubs_ / "xdg-open", "printf '%s\\0' \"$#\" \"$@\"", Log("xdg-open"));
    setenv("PATH", (stubs_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
  }

  fs::path Log(const std::string& name) const { return logs_ / name; }

  // A shell script that runs `body` with its output going to `log`, written whole at the end.
  static void WriteScript(const fs::path& file, const std::string& body, const fs::path& log,
                          const std::string& before = "") {
    std::ofstream out(file);
    out << "#!/bin/sh\n"
        << before << "{ " << body << "; } > '" << log.string() << ".part'\n"
        << "mv '" << log.string() << ".part' '" << log.string() << "'\n";
    out.close();
    fs::permissions(file, fs::perms::owner_all);
  }

  // The NUL-separated fields of a log, once it appears; nothing after `timeout`.
  static std::optional<std::vector<std::string>> WaitForLog(const fs::path& log,
                                                            std::chrono::milliseconds timeout) {
    if (!WaitFor([&] { return fs::exists(log); }, timeout)) return std::nullopt;
    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> fields;
    std::string field;
    while (std::getline(in, field, '\0')) fields.push_back(field);
    return fields;
  }

  // True when the process has no child at all, neither running nor left as a zombie.
  static bool NoChild() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
  }

  static std::vector<fs::path> FilesNamedX(const fs::path& tree) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (entry.path().filename() == "x") found.push_back(entry.path());
    }
    return found;
  }

  sys::Platform& platform_ = sys::DesktopPlatform();
  std::string oldPath_;
  fs::path odd_, run_, logs_, stubs_;
};

TEST_F(ShellExecuteTest, ExecutableStartsDirectlyInItsOwnSessionAndWithoutAShell) {
  const fs::path script = odd_ / "report 'it' $(touch x)";
  const fs::path log = Log("script");
  WriteScript(script, "printf '%s\\0' \"$#\" \"$0\" \"$(pwd -P)\"", log, "sleep 1\n");
  ASSERT_EQ(chdir(run_.c_str()), 0);
  const bool xInCwdBefore = fs::exists(fs::path(".") / "x");

  const sys::StartResult r = platform_.ShellExecute(script.string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r.Decision.Action, core::LetterAction::Start);
  ASSERT_GT(r.Pid, 0);
  EXPECT_EQ(getsid(r.Pid), r.Pid);  // the terminal's signals do not reach it

  // Returned without waiting for the program, which writes its log after a second.
  EXPECT_FALSE(fs::exists(log));
  const auto fields = WaitForLog(log, 5s);
  ASSERT_TRUE(fields.has_value()) << "the script never wrote its log";
  EXPECT_EQ(*fields, (std::vector<std::string>{"0", script.string(), run_.string()}));
  int status = -1;
  EXPECT_EQ(waitpid(r.Pid, &status, 0), r.Pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(NoChild());
  EXPECT_EQ(FilesNamedX(root_), std::vector<fs::path>{});
  EXPECT_EQ(fs::exists(fs::path(".") / "x"), xInCwdBefore);
}

TEST_F(ShellExecuteTest, RelativeNameIsTheFileInTheCurrentDirectoryNotOneOnPath) {
  WriteScript(run_ / "quillore-tool", "printf 'here'", Log("tool"));
  WriteScript(stubs_ / "quillore-tool", "printf 'on PATH'", Log("tool"));
  ASSERT_EQ(chdir(run_.c_str()), 0);

  ASSERT_TRUE(platform_.ShellExecute("quillore-tool"));
  const auto fields = WaitForLog(Log("tool"), 5s);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(*fields, std::vector<std::string>{"here"});
}

TEST_F(ShellExecuteTest, OtherFilesGoToXdgOpenAsTheirExactPath) {
  const fs::path document = odd_ / "notes $(touch x).txt";
  std::ofstream(document) << "text\n";
  std::ofstream(run_ / "plain.txt") << "text\n";
  const std::string cases[] = {document.string(), "plain.txt"};
  ASSERT_EQ(chdir(run_.c_str()), 0);

  for (const std::string& path : cases) {
    fs::remove(Log("xdg-open"));
    const sys::StartResult r = platform_.ShellExecute(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r.Decision.Action, core::LetterAction::Open) << path;
    const auto fields = WaitForLog(Log("xdg-open"), 5s);
    ASSERT_TRUE(fields.has_value()) << "xdg-open was not run for " << path;
    EXPECT_EQ(*fields, (std::vector<std::string>{"1", path}));
    EXPECT_EQ(waitpid(r.Pid, nullptr, 0), r.Pid) << "the opener is the child handed back";
  }
  EXPECT_TRUE(NoChild());
  EXPECT_EQ(FilesNamedX(root_), std::vector<fs::path>{});
}

TEST_F(ShellExecuteTest, TheOpenersOwnFailureIsItsStatus) {
  const fs::path document = odd_ / "letter.exe";
  std::ofstream(document) << "a document";
  // xdg-open's answer when no application opens the file, after a moment.
  WriteScript(stubs_ / "xdg-open", "sleep 0.2; exit 3", Log("xdg-open"));
  const sys::StartResult r = platform_.ShellExecute(document.string());
  EXPECT_TRUE(r);  // handed over: what the opener makes of it comes later
  EXPECT_EQ(r.Decision.Action, core::LetterAction::Open);
  int status = -1;
  ASSERT_EQ(waitpid(r.Pid, &status, 0), r.Pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_TRUE(NoChild());
}

// What every started process gets, seen from inside by a script that reports its own
// session, signal mask, ignored signals, descriptors and environment.
TEST_F(ShellExecuteTest, StartedProcessesGetACleanStartAndTheEnvironmentWeWereGiven) {
  const fs::path script = run_ / "inspect";
  WriteScript(script,
              "sid=$(cut -d' ' -f6 /proc/$$/stat); [ \"$sid\" = $$ ] && printf 'own session\\0'; "
              "grep -E '^(SigBlk|SigIgn):' /proc/$$/status | tr '\\n' '\\0'; "
              "for f in /proc/$$/fd/*; do printf '%s\\0' \"$(readlink $f)\"; done; "
              "printf 'QT_QPA_PLATFORM=%s\\0' \"${QT_QPA_PLATFORM-unset}\"; "
              "printf 'QUILLORE_KEPT=%s\\0' \"${QUILLORE_KEPT-unset}\"",
              Log("inspect"), "exec 2>/dev/null\n");
  // A parent that ignores SIGPIPE, blocks SIGUSR1 and holds a descriptor open.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);
  const fs::path marker = run_ / "held";
  std::ofstream(marker) << "";
  const int held = open(marker.c_str(), O_RDONLY);  // not close-on-exec
  setenv("QUILLORE_KEPT", "yes", 1);
  unsetenv("QT_QPA_PLATFORM");
  sys::SetOwnEnvironment("QT_QPA_PLATFORM", "xcb");  // the menu's own, not the program's
  const sys::StartResult r = platform_.ShellExecute(script.string());
  unsetenv("QT_QPA_PLATFORM");
  close(held);
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &before, nullptr);
  ASSERT_TRUE(r);
  const auto fields = WaitForLog(Log("inspect"), 5s);
  ASSERT_TRUE(fields.has_value());
  auto has = [&fields](const std::string& f) {
    return std::find(fields->begin(), fields->end(), f) != fields->end();
  };
  EXPECT_TRUE(has("own session"));
  EXPECT_TRUE(has("SigBlk:\t0000000000000000"));
  // Signals 1 to 31: the C library's own two just past them are its business.
  const auto ignored = std::find_if(fields->begin(), fields->end(), [](const std::string& f) {
    return f.rfind("SigIgn:", 0) == 0;
  });
  ASSERT_NE(ignored, fields->end());
  EXPECT_EQ(std::stoull(ignored->substr(ignored->find('\t') + 1), nullptr, 16) & 0x7fffffffULL,
            0ULL)
      << *ignored;
  EXPECT_FALSE(has(marker.string())) << "a descriptor past 2 was inherited";
  EXPECT_TRUE(has("QT_QPA_PLATFORM=unset"));
  EXPECT_TRUE(has("QUILLORE_KEPT=yes"));
  waitpid(r.Pid, nullptr, 0);
  unsetenv("QUILLORE_KEPT");
}

TEST_F(ShellExecuteTest, EachKindOfFileGetsItsOwnStartOrSaysWhyNot) {
  auto write = [](const fs::path& file, const std::string& bytes, bool executable) {
    std::ofstream(file, std::ios::binary) << bytes;
    if (executable) fs::permissions(file, fs::perms::owner_all);
  };
  // A #! line ends its interpreter at a blank: these stand where a path has none.
  const fs::path notRunnable = run_ / "interpreter-without-x";
  write(notRunnable, "#!/bin/sh\n", false);
  const fs::path noFormat = run_ / "interpreter-of-no-format";
  write(noFormat, "echo this is not a program\n", true);
  const fs::path broken = odd_ / "broken";
  write(broken, "#!/nonexistent/interpreter\n", true);
  const fs::path badInterpreter = odd_ / "bad interpreter";
  write(badInterpreter, "#!" + notRunnable.string() + "\n", true);
  const fs::path formatlessInterpreter = odd_ / "formatless interpreter";
  write(formatlessInterpreter, "#!" + noFormat.string() + "\n", true);
  const fs::path noShebang = odd_ / "no-shebang";
  write(noShebang, "echo started > '" + Log("no-shebang").string() + "'\n", true);
  const fs::path windows = odd_ / "g.exe";
  write(windows, std::string("MZ\x90\0\3\0", 7), false);
  const fs::path document = odd_ / "notes.txt";
  write(document, "text\n", false);
  // Stands in for wine: logs its arguments and the directory it was started in.
  WriteScript(stubs_ / "wine", "printf '%s\\0' \"$#\" \"$@\" \"$(pwd -P)\"", Log("wine"));

  using A = core::LetterAction;
  using P = core::LetterProblem;
  struct Case {
    std::string path;
    bool stubsOnPath;  // xdg-open and wine there, or neither
    core::LetterDecision decision;
    int error;
  } cases[] = {
      {(odd_ / "missing").string(), true, {A::Nothing, P::Missing}, 0},
      {"", true, {A::Nothing, P::Missing}, 0},
      {odd_.string(), true, {A::Nothing, P::Directory}, 0},  // execute bits, no program
      {broken.string(), true, {A::Nothing, P::InterpreterMissing}, 0},
      {badInterpreter.string(), true, {A::Nothing, P::InterpreterCannotRun}, 0},
      // Executable, yet the system cannot run it: only the exec can tell.
      {formatlessInterpreter.string(), true, {A::Start, P::InterpreterCannotRun}, ENOEXEC},
      {windows.string(), false, {A::Nothing, P::WindowsWithoutWine}, 0},
      {document.string(), false, {A::Nothing, P::NoOpener}, 0},
      {noShebang.string(), true, {A::Open, P::Nothing}, 0},
      {windows.string(), true, {A::StartWithWine, P::Nothing}, 0},
  };
  ASSERT_EQ(chdir(run_.c_str()), 0);
  for (const Case& c : cases) {
    setenv("PATH", c.stubsOnPath ? (stubs_.string() + ":" + oldPath_).c_str() : logs_.c_str(), 1);
    const sys::StartResult r = platform_.ShellExecute(c.path);
    setenv("PATH", (stubs_.string() + ":" + oldPath_).c_str(), 1);
    EXPECT_EQ(r.Decision.Action, c.decision.Action) << c.path;
    EXPECT_EQ(r.Decision.Problem, c.decision.Problem) << c.path;
    EXPECT_EQ(r.Error, c.error) << c.path << ": " << std::strerror(r.Error);
    if (r.Pid > 0) waitpid(r.Pid, nullptr, 0);
  }

  // The file of no format went to the opener, never to a shell; the Windows program to wine,
  // as its one argument, in the directory the menu runs in.
  EXPECT_EQ(WaitForLog(Log("xdg-open"), 5s), (std::vector<std::string>{"1", noShebang.string()}));
  EXPECT_EQ(WaitForLog(Log("wine"), 5s),
            (std::vector<std::string>{"1", windows.string(), run_.string()}));
  EXPECT_FALSE(fs::exists(Log("no-shebang")));
  EXPECT_TRUE(WaitFor(NoChild, 5s));
}

// The Outils routines reach the platform through the application object.
class OutilsTest : public ScreenTest {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<vcl::TApplication>();
    app_->Initialize(sys::DesktopPlatform());
  }
  static void TearDownTestSuite() { app_.reset(); }

  static std::unique_ptr<vcl::TApplication> app_;
};
std::unique_ptr<vcl::TApplication> OutilsTest::app_;

TEST_F(OutilsTest, ChangeResolutionSwitchesOnlyToOfferedSizesAndKeepsTheDepth) {
  const int depth = view_.RootDepth();
  EXPECT_TRUE(Outils::ChangeResolution(800, 600));
  EXPECT_EQ(view_.RootSize(), (Size{800, 600}));

  EXPECT_FALSE(Outils::ChangeResolution(801, 601));
  EXPECT_EQ(view_.RootSize(), (Size{800, 600}));

  // Back to the size of the mode list's first entry, whose other fields are not asked for.
  EXPECT_TRUE(Outils::ChangeResolution(1024, 768));
  EXPECT_EQ(view_.RootSize(), kServerSize);
  EXPECT_EQ(view_.RootDepth(), depth);
}

TEST_F(OutilsTest, CurrentDirectoryIsWholeOrEmpty) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());

  const fs::path deep = PathOfLength(scratch.Root(), 600);
  fs::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  EXPECT_EQ(Outils::CurrentDirectory(), deep.string());

  const fs::path gone = scratch.Root() / "gone";
  fs::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  fs::remove(gone);
  EXPECT_EQ(Outils::CurrentDirectory(), "");
}

// The claim of the display for one menu, made by separate processes as separate menus would.
// A child that claims ends with its claim's result as its status; a holder writes a byte to
// `ready` once it holds the display, then waits to be killed, or (`answer`) for one request
// to come to the front, ending with kAsked when it got one within 5 s.
constexpr int kAsked = 10;

pid_t ClaimInChild(int ready = -1, bool answer = false) {
  const pid_t child = fork();
  if (child != 0) return child;
  const sys::MenuClaim claim = sys::ClaimDisplayForMenu().get();
  if (ready < 0 || claim != sys::MenuClaim::Claimed) _exit(static_cast<int>(claim));
  (void)!write(ready, "c", 1);
  if (!answer) {
    pause();
    _exit(0);
  }
  pollfd watch{sys::FrontRequestsDescriptor(), POLLIN, 0};
  const bool early = sys::TakeFrontRequests();
  _exit(!early && poll(&watch, 1, 5000) == 1 && sys::TakeFrontRequests() ? kAsked : 0);
}

int ExitStatusOf(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MenuClaimTest, OneMenuPerDisplayWhichTheNextOneBringsToTheFront) {
  const int claimed = static_cast<int>(sys::MenuClaim::Claimed);
  const int another = static_cast<int>(sys::MenuClaim::AnotherRuns);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  char byte = 0;

  const pid_t first = ClaimInChild(ready[1], true);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(ExitStatusOf(ClaimInChild()), another) << "a second menu while the first runs";
  EXPECT_EQ(ExitStatusOf(first), kAsked) << "the first was not asked to come to the front";
  EXPECT_EQ(ExitStatusOf(ClaimInChild()), claimed) << "the display is free once its menu ended";

  const pid_t killed = ClaimInChild(ready[1]);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(ExitStatusOf(ClaimInChild()), another);
  kill(killed, SIGKILL);
  ExitStatusOf(killed);
  EXPECT_EQ(ExitStatusOf(ClaimInChild()), claimed) << "the display is free once its menu is killed";
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
