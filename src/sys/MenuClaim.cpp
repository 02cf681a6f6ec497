#include "sys/MenuClaim.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <future>
#include <string>
#include <unistd.h>

#include "sys/ProcessEntry.h"
#include "sys/ScreenWatch.h"
#include "sys/XErrorTrap.h"

namespace sys {
namespace {

// How long a new menu waits for the guardian of a menu that ended to put the screen back.
constexpr int kPutBackWaitMs = 3000;
constexpr int kPutBackStepMs = 10;

Display* claimConnection = nullptr;
Window claimWindow = None;
Atom frontRequest = None;

// A server time stamp, for a selection taken by the rules: from the property change it
// causes on our own window.
Time ServerTime(Display* dpy, Window window) {
  const Atom name = XInternAtom(dpy, "_QUILLORE_TIMESTAMP", False);
  XChangeProperty(dpy, window, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(dpy, window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

MenuClaim ClaimOn(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  const Atom selection =
      XInternAtom(dpy, ("_QUILLORE_S" + std::to_string(screen)).c_str(), False);
  frontRequest = XInternAtom(dpy, "_QUILLORE_TO_FRONT", False);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  const Window window = XCreateWindow(dpy, RootWindow(dpy, screen), -1, -1, 1, 1, 0, 0,
                                      InputOnly, CopyFromParent, CWEventMask, &attributes);
  const Time now = ServerTime(dpy, window);

  // Under a grab no other menu can look and take in between: of two started at once, one
  // owns the selection and the other sees it owned.
  XGrabServer(dpy);
  const Window owner = XGetSelectionOwner(dpy, selection);
  if (owner == None) XSetSelectionOwner(dpy, selection, window, now);
  XUngrabServer(dpy);
  XSync(dpy, False);

  if (owner != None) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = owner;
    event.xclient.message_type = frontRequest;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(now);
    ErrorTrap trap(dpy);  // an owner that is gone by now needs no message
    XSendEvent(dpy, owner, False, NoEventMask, &event);
    trap.Finish();
    XCloseDisplay(dpy);
    return MenuClaim::AnotherRuns;
  }
  // A menu that was killed has given up its claim at once, but its guardian may not have put
  // the screen back yet: measured now, the screen would still have the killed menu's size.
  int waited = 0;
  while (ScreenWatched(dpy) && waited < kPutBackWaitMs) {
    usleep(kPutBackStepMs * 1000);
    waited += kPutBackStepMs;
  }
  if (waited >= kPutBackWaitMs) {
    WriteError("quillore: the screen guardian of a menu that ended is still running; going on\n");
  }
  claimConnection = dpy;
  claimWindow = window;
  return MenuClaim::Claimed;
}

std::future<MenuClaim> Answered(MenuClaim claim) {
  std::promise<MenuClaim> answer;
  answer.set_value(claim);
  return answer.get_future();
}

}  // namespace

std::future<MenuClaim> ClaimDisplayForMenu() {
  if (claimConnection != nullptr) return Answered(MenuClaim::Claimed);
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return Answered(MenuClaim::NoDisplay);
  return std::async(std::launch::async, ClaimOn, dpy);
}

int FrontRequestsDescriptor() {
  return claimConnection != nullptr ? ConnectionNumber(claimConnection) : -1;
}

bool TakeFrontRequests() {
  if (claimConnection == nullptr) return false;
  bool asked = false;
  while (XPending(claimConnection) > 0) {
    XEvent event;
    XNextEvent(claimConnection, &event);
    if (event.type == ClientMessage && event.xclient.window == claimWindow &&
        event.xclient.message_type == frontRequest) {
      asked = true;
    }
  }
  return asked;
}

}  // namespace sys
