#include "sys/FontConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace sys {

namespace {

// The system's rules that decide how these fonts are rendered, so that every text keeps the
// pixels it has under the system's configuration.
constexpr char kRendering[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern"><edit name="antialias" mode="append"><bool>true</bool></edit></match>
  <match target="pattern"><edit name="hintstyle" mode="append"><const>hintslight</const></edit></match>
  <match target="pattern"><edit name="lcdfilter" mode="append"><const>lcddefault</const></edit></match>
</fontconfig>
)";

// A configuration of `files` alone, or nothing when one of them cannot be read.
FcConfig* OwnConfiguration(const std::vector<std::string>& files) {
  if (files.empty()) return nullptr;
  for (const std::string& file : files) {
    if (access(file.c_str(), R_OK) != 0) return nullptr;
  }
  FcConfig* config = FcConfigCreate();
  bool ok = config != nullptr &&
            FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRendering),
                                           FcFalse) &&
            FcConfigBuildFonts(config);
  for (const std::string& file : files) {
    ok = ok && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
  }
  if (!ok && config != nullptr) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

}  // namespace

const std::vector<std::string>& MenuFontFiles() {
  static const std::vector<std::string> files = {
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
  };
  return files;
}

// The toolkit's own first call then finds a configuration current and returns at once.
FontConfigurationLoader::FontConfigurationLoader(std::vector<std::string> files)
    : thread_([this, files = std::move(files)] {
        FcConfig* config = OwnConfiguration(files);
        own_ = config != nullptr;
        if (config == nullptr) config = FcInitLoadConfigAndFonts();
        if (config == nullptr) return;
        if (FcConfigSetCurrent(config) != FcTrue) own_ = false;
        FcConfigDestroy(config);  // the current configuration holds its own reference
      }) {}

FontConfigurationLoader::~FontConfigurationLoader() { Wait(); }

bool FontConfigurationLoader::Wait() {
  if (thread_.joinable()) thread_.join();
  return own_;
}

}  // namespace sys
