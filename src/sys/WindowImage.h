#pragma once
// Pictures copied straight into X windows, for screens whose visual Qt cannot paint on
// (8-bit colormapped screens, for one): the windows are rendered off screen and put here.
#include <cstdint>

namespace sys {

// Whether Qt's X11 backing store paints correctly on the default visual of $DISPLAY's
// default screen: TrueColor with 8-8-8, 10-10-10, 5-6-5 or 5-5-5 channels. True when no
// display can be opened (there is then nothing to fall back to).
bool QtCanPaintOnScreen();

// Copies a width x height picture of 0xAARRGGBB pixels, rows `stride` bytes apart, to the
// top-left corner of `window` (and of the windows inside it), alpha ignored. The pixels are
// converted for the colormap the screen shows the window through: by the channel masks on
// TrueColor, by colours allocated in the colormap on the other classes (the nearest cell
// standing in when it is full). False when the window is not viewable or has gone.
bool PutWindowImage(unsigned long window, int width, int height, const uint32_t* argb32,
                    int stride);

// Has the X server itself fill `window` with the colour 0xRRGGBB wherever it is exposed, so
// that the window needs no picture of its own. False when the window has gone.
bool SetWindowBackground(unsigned long window, uint32_t rgb);

}  // namespace sys
