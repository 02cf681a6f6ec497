#pragma once
// Windows on a screen whose visual Qt cannot paint on (8-bit colour): Qt's own painting of
// them fails, so each top-level window is rendered off screen after it and the picture is
// copied into its X window. Qt's own paint events are then swallowed, so a window grabbed
// or rendered by other code outside that copying comes out blank on such a screen.

namespace vcl {

// Starts the copying the first time it is called, if the screen needs it; nothing on
// screens that Qt paints, and on platforms other than X11.
void InstallUnpaintableScreenFallback();

}  // namespace vcl
