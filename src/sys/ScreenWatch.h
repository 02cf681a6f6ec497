#pragma once
// While a guardian runs it owns the selection _QUILLORE_G<screen> of its display, so that a
// menu started meanwhile can tell that a screen may still be put back: when the menu before
// was killed, its guardian puts the screen back a moment after the menu's own claim is gone.
#include <X11/Xlib.h>

namespace sys {

// Takes the selection on dpy for the default screen; the server gives it up when the
// guardian's connection ends, however the guardian ends.
void MarkScreenWatched(Display* dpy);

// Whether a guardian owns that selection now.
bool ScreenWatched(Display* dpy);

}  // namespace sys
