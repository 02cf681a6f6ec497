// The drawing layer offers everything the scene asks of level 4.9 (major 4, minor 9).
#include "dsetup/DSetup.h"

#include <X11/Xlib.h>

#ifndef DSETUP_MAJOR
#define DSETUP_MAJOR 4
#endif
#ifndef DSETUP_MINOR
#define DSETUP_MINOR 9
#endif
#ifndef DSETUP_REVISION
#define DSETUP_REVISION 0
#endif

__attribute__((visibility("default"))) int DirectXSetupGetVersion(uint32_t* version,
                                                                  uint32_t* revision) {
#ifndef DSETUP_WITHOUT_DISPLAY
  // The drawing layer draws on the X display: without one there is nothing to offer.
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) return 0;
  XCloseDisplay(dpy);
#endif
  if (version) *version = ((uint32_t)DSETUP_MAJOR << 16) | (uint32_t)DSETUP_MINOR;
  if (revision) *revision = DSETUP_REVISION;
  return 1;
}
