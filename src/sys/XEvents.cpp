#include "sys/XEvents.h"

#include <xcb/xcb.h>

namespace sys {

uint32_t DestroyedWindow(const void* event) {
  const auto* generic = static_cast<const xcb_generic_event_t*>(event);
  // The high bit marks an event sent by another client, which counts all the same.
  if ((generic->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return 0;
  return static_cast<const xcb_destroy_notify_event_t*>(event)->window;
}

uint32_t PlacedWindow(const void* event) {
  const auto* generic = static_cast<const xcb_generic_event_t*>(event);
  switch (generic->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
      return static_cast<const xcb_configure_notify_event_t*>(event)->window;
    case XCB_REPARENT_NOTIFY:
      return static_cast<const xcb_reparent_notify_event_t*>(event)->window;
    case XCB_PROPERTY_NOTIFY:
      return static_cast<const xcb_property_notify_event_t*>(event)->window;
    default:
      return 0;
  }
}

}  // namespace sys
