#pragma once
// The program's own Xlib connection to $DISPLAY, beside the toolkit's: opened once, by the
// first service that needs it (the check of the display at start), and kept to the end.
#include <X11/Xlib.h>

namespace sys {

// Nothing when $DISPLAY cannot be reached; tried again at the next call then.
Display* XConnection();

// Bits per pixel of the server's pictures at `depth`; 0 when it has no format for it.
int PixmapBitsPerPixel(Display* dpy, int depth);

}  // namespace sys
