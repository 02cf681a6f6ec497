#pragma once
// The screen's RandR 1.2 layout read from a server and set on it; the menu and the guardian
// both switch and put back through here.
#include <X11/Xlib.h>

#include <optional>

#include "core/ScreenLayout.h"

namespace sys {

// The screen as it is now; nothing when the server has no RandR 1.2.
std::optional<core::ScreenReading> ReadScreen(Display* dpy);

// Sets the screen's size and its one CRTC to `to`, from the screen `now`, in an order RandR
// accepts (the CRTC must lie inside the screen at every step). False when the server refused.
bool ApplyLayout(Display* dpy, const core::ScreenLayout& to, const core::ScreenReading& now);

enum class RestoreResult {
  Restored,  // the screen was as the switch left it and is back as it was before
  Changed,   // the screen is no longer as the switch left it (the user chose): left alone
  Failed,    // it was as the switch left it, and could not be put back
};

// Puts `done.Before` back, provided the screen is still as `done.After`.
RestoreResult RestoreIfAsSet(Display* dpy, const core::ScreenSwitch& done);

}  // namespace sys
