#include "sys/XConnection.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace sys {
namespace {

int OnLostDisplay(Display*) { EndOnLostDisplay(); }

}  // namespace

void EndOnLostDisplay() {
  static const char kLine[] = "quillore: the connection to the X server was lost\n";
  (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(1);
}

void HandleLostDisplay() { XSetIOErrorHandler(OnLostDisplay); }

Display* XConnection() {
  static Display* display = nullptr;
  if (display == nullptr) {
    // The screen switch uses it from a thread of its own while the menu's window is built.
    XInitThreads();
    HandleLostDisplay();
    display = XOpenDisplay(nullptr);
  }
  return display;
}

}  // namespace sys
