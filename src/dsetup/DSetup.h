#pragma once
// The setup library's one entry point: the version of the drawing layer the program may use.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills the version (major number in the high 16 bits, minor in the low 16) and the revision.
// Returns nonzero on success, 0 when the display cannot be reached.
int DirectXSetupGetVersion(uint32_t* version, uint32_t* revision);

#ifdef __cplusplus
}
#endif
