#pragma once
// The program's own Xlib connection to $DISPLAY, beside the toolkit's: opened once, by the
// first service that needs it (the check of the display at start), and kept to the end; and
// the one way the program ends when its X server goes away.
// Xlib's own declaration of its display, so that including this brings no Xlib macros along.
typedef struct _XDisplay Display;

namespace sys {

// Nothing when $DISPLAY cannot be reached; tried again at the next call then.
Display* XConnection();

// Bits per pixel of the server's pictures at `depth`; 0 when it has no format for it.
int PixmapBitsPerPixel(Display* dpy, int depth);

// One line on standard error, then the process ends with status 1 at once: with the server
// gone there is nothing left to put back or to close.
[[noreturn]] void EndOnLostDisplay();

// Makes a lost connection end the program through EndOnLostDisplay. Xlib keeps one such
// handler for the whole process and the toolkit sets its own when it starts, so this is
// called again after that.
void HandleLostDisplay();

}  // namespace sys
