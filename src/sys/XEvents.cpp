#include "sys/XEvents.h"

#include <xcb/xcb.h>

namespace sys {

uint32_t DestroyedWindow(const void* event) {
  const auto* generic = static_cast<const xcb_generic_event_t*>(event);
  // The high bit marks an event sent by another client, which counts all the same.
  if ((generic->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return 0;
  return static_cast<const xcb_destroy_notify_event_t*>(event)->window;
}

}  // namespace sys
