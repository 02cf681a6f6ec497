// quillore-guardian DISPLAY FROM_WIDTH FROM_HEIGHT TO_WIDTH TO_HEIGHT
//
// Started by the menu just before it switches the screen from FROM to TO, with one end of a
// socket as standard input; the menu alone holds the other end. It writes "r" once it holds
// its own connection to the server, then waits. "R" from the menu means the screen needs no
// more watching. The end of the stream without it means the menu is gone without putting the
// screen back: the guardian then puts FROM back, but only if the screen is still at TO (a
// size the user picked meanwhile stays). It also ends when its server goes away. It never
// creates a window.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

int OnLostServer(Display*) { _exit(0); }  // no server, no screen to put back

struct Size {
  int width, height;
};

// Puts `from` back if the screen is at `to` now. True when it did.
bool RestoreIfStillSwitched(Display* dpy, Size from, Size to) {
  Window root = DefaultRootWindow(dpy);
  XRRScreenConfiguration* config = XRRGetScreenInfo(dpy, root);
  if (config == nullptr) return false;
  int count = 0;
  XRRScreenSize* sizes = XRRConfigSizes(config, &count);
  Rotation rotation;
  const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
  bool restored = false;
  if (current < count && sizes[current].width == to.width && sizes[current].height == to.height) {
    for (int i = 0; i < count; ++i) {
      if (sizes[i].width == from.width && sizes[i].height == from.height) {
        restored = XRRSetScreenConfig(dpy, config, root, static_cast<SizeID>(i), rotation,
                                      CurrentTime) == RRSetConfigSuccess;
        break;
      }
    }
  }
  XRRFreeScreenConfigInfo(config);
  XSync(dpy, False);
  return restored;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DISPLAY FROM_WIDTH FROM_HEIGHT TO_WIDTH TO_HEIGHT\n",
                 argv[0]);
    return 2;
  }
  const Size from{std::atoi(argv[2]), std::atoi(argv[3])};
  const Size to{std::atoi(argv[4]), std::atoi(argv[5])};
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  (void)!chdir("/");  // keeps no directory of the user's busy

  XSetIOErrorHandler(OnLostServer);
  Display* dpy = XOpenDisplay(argv[1]);
  int eventBase, errorBase;
  if (dpy == nullptr || !XRRQueryExtension(dpy, &eventBase, &errorBase)) {
    std::fprintf(stderr, "quillore-guardian: cannot watch the screen of %s\n", argv[1]);
    return 1;
  }
  if (write(STDIN_FILENO, "r", 1) != 1) return 1;

  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[1].revents != 0) {
      // Nothing is asked of the server; reading what it sends finds out whether it is gone.
      XEvent event;
      while (XPending(dpy) > 0) XNextEvent(dpy, &event);
    }
    if (fds[0].revents != 0) {
      char byte = 0;
      ssize_t n = read(STDIN_FILENO, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n == 1 && byte == 'R') return 0;
      if (n == 1) continue;
      RestoreIfStillSwitched(dpy, from, to);
      return 0;
    }
  }
}
