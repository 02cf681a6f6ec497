// quillore-guardian DISPLAY
//
// Started by the menu with one end of a socket as standard input; the menu alone holds the
// other end. It writes "r" once it holds its own connection to the server, then waits:
//   "L<before>;<after>\n"  with each switch: the layout to put back, and the layout the switch
//                          leaves (each as core::EncodeLayout writes it);
//   "T"                    a signal reached the menu: put the screen back now, answered "d";
//   "R"                    the screen needs no more watching.
// The end of the stream without "R" means the menu is gone without putting the screen back:
// the guardian then puts it back. Either way only a screen still as the switch left it is
// put back (a size the user picked meanwhile stays). A lost connection to the server is
// opened again for a few seconds before the guardian concludes that the server is gone. Its
// only window is never shown: it holds the mark that a screen is watched (sys/ScreenWatch.h).
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "core/ScreenLayout.h"
#include "sys/RandrScreen.h"
#include "sys/ScreenWatch.h"

namespace {

constexpr int kReconnectMs = 5000;
constexpr int kReconnectStepMs = 100;

sigjmp_buf lostServer;

// Xlib gives up on a connection it finds broken: the connection is left behind, never used
// again, and the guardian tries a new one.
int OnLostServer(Display*) { siglongjmp(lostServer, 1); }

// A new connection within kReconnectMs in place of `lost`; nothing when the server is gone.
// Only the lost connection's socket is closed: closing the connection itself would talk to
// the server that is gone.
Display* Reconnect(const char* name, Display* lost) {
  if (lost != nullptr) close(ConnectionNumber(lost));
  for (int waited = 0; waited <= kReconnectMs; waited += kReconnectStepMs) {
    if (Display* dpy = XOpenDisplay(name)) return dpy;
    usleep(kReconnectStepMs * 1000);
  }
  return nullptr;
}

// True when the server has closed the connection: its socket reads as ended.
bool ConnectionEnded(Display* dpy) {
  char byte;
  const ssize_t n = recv(ConnectionNumber(dpy), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

// What the menu says, one request at a time.
class Requests {
 public:
  // The next request byte ('L' once its whole line has come, with the switch in Watched), or
  // 0 when more is needed.
  char Take(char byte) {
    if (!line_.empty() || byte == 'L') {
      if (byte != '\n') {
        line_ += byte;
        return 0;
      }
      const std::string text = line_.substr(1);
      line_.clear();
      const size_t split = text.find(';');
      if (split == std::string::npos) return 0;
      const auto before = core::DecodeLayout(std::string_view(text).substr(0, split));
      const auto after = core::DecodeLayout(std::string_view(text).substr(split + 1));
      if (!before || !after) return 0;
      Watched = core::ScreenSwitch{*before, *after};
      return 'L';
    }
    return byte;
  }
  std::optional<core::ScreenSwitch> Watched;

 private:
  std::string line_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
    return 2;
  }
  const char* name = argv[1];
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  (void)!chdir("/");  // keeps no directory of the user's busy

  XSetIOErrorHandler(OnLostServer);
  // Static, so that they keep their values across the jump back from a lost connection.
  static Display* dpy = XOpenDisplay(name);
  static Requests requests;
  if (dpy == nullptr || !sys::ReadScreen(dpy)) {
    std::fprintf(stderr, "quillore-guardian: cannot watch the screen of %s\n", name);
    return 1;
  }
  sys::MarkScreenWatched(dpy);
  if (write(STDIN_FILENO, "r", 1) != 1) return 1;

  // Puts the watched switch back; a screen changed since is left alone.
  auto restore = [] {
    if (requests.Watched) sys::RestoreIfAsSet(dpy, *requests.Watched);
  };
  if (sigsetjmp(lostServer, 1) != 0) {
    dpy = Reconnect(name, dpy);
    if (dpy == nullptr) return 0;  // no server, no screen to put back
    sys::MarkScreenWatched(dpy);
  }
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[1].revents != 0) {
      // Nothing is asked of the server; what it sends is read to find out whether it is gone.
      if (ConnectionEnded(dpy)) {
        dpy = Reconnect(name, dpy);
        if (dpy == nullptr) return 0;
        sys::MarkScreenWatched(dpy);
        continue;
      }
      XEvent event;
      while (XPending(dpy) > 0) XNextEvent(dpy, &event);
    }
    if (fds[0].revents != 0) {
      char bytes[256];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        restore();
        return 0;
      }
      for (ssize_t i = 0; i < n; ++i) {
        switch (requests.Take(bytes[i])) {
          case 'R':
            return 0;
          case 'T':
            restore();
            (void)!write(STDIN_FILENO, "d", 1);
            break;
          default:
            break;
        }
      }
    }
  }
}
