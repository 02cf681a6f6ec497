#pragma once
// What the toolkit's native X events say, for the layers that include no X11 header.
#include <cstdint>

namespace sys {

// The window a DestroyNotify event names, or 0 for any other event. `event` is one of the
// toolkit's native events on X11 (an xcb_generic_event_t).
uint32_t DestroyedWindow(const void* event);

}  // namespace sys
