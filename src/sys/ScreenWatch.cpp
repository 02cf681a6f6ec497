#include "sys/ScreenWatch.h"

#include <string>

namespace sys {
namespace {

Atom WatchSelection(Display* dpy) {
  return XInternAtom(dpy, ("_QUILLORE_G" + std::to_string(DefaultScreen(dpy))).c_str(), False);
}

}  // namespace

void MarkScreenWatched(Display* dpy) {
  // A selection needs a window to own it: one that is never shown.
  const Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, 0, nullptr);
  XSetSelectionOwner(dpy, WatchSelection(dpy), window, CurrentTime);
  XSync(dpy, False);
}

bool ScreenWatched(Display* dpy) { return XGetSelectionOwner(dpy, WatchSelection(dpy)) != None; }

}  // namespace sys
