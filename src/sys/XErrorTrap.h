#pragma once
#include <X11/Xlib.h>

namespace sys {

// Catches the X errors of the requests made while it lives, instead of Xlib's default handler
// ending the process. Xlib's error handler belongs to the whole process, hence one at a time.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy) : dpy_(dpy) {
    XSync(dpy_, False);
    failed_ = false;
    previous_ = XSetErrorHandler(OnError);
  }
  ~ErrorTrap() { Finish(); }
  // True when no request since the start failed.
  bool Finish() {
    if (!finished_) {
      XSync(dpy_, False);
      XSetErrorHandler(previous_);
      finished_ = true;
    }
    return !failed_;
  }

 private:
  static int OnError(Display*, XErrorEvent*) {
    failed_ = true;
    return 0;
  }
  Display* dpy_;
  XErrorHandler previous_ = nullptr;
  bool finished_ = false;
  static inline bool failed_ = false;
};

}  // namespace sys
