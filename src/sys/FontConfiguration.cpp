#include "sys/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace sys {

// The toolkit's own first call then finds the configuration current and returns at once.
FontConfigurationLoader::FontConfigurationLoader() : thread_([] { FcInit(); }) {}

FontConfigurationLoader::~FontConfigurationLoader() { Wait(); }

void FontConfigurationLoader::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace sys
