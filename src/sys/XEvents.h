#pragma once
// What the toolkit's native X events say, for the layers that include no X11 header.
#include <cstdint>

namespace sys {

// The window a DestroyNotify event names, or 0 for any other event. `event` is one of the
// toolkit's native events on X11 (an xcb_generic_event_t).
uint32_t DestroyedWindow(const void* event);

// The window a ConfigureNotify, ReparentNotify or PropertyNotify event is about, or 0 for any
// other event: how a window manager tells a top-level window of its place, size and frame.
uint32_t PlacedWindow(const void* event);

}  // namespace sys
