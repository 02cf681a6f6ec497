#pragma once
// Text from a collection's files shown as it is written: the Unicode controls that embed,
// override or isolate a direction (U+202A to U+202E, U+2066 to U+2069) are taken out, so a
// summary cannot reverse or reorder what the status line shows. Letters of right-to-left
// scripts keep their own direction, and the plain marks (U+200E, U+200F) stay.
#include <string>
#include <string_view>

namespace core {

// `utf8` without those controls.
std::string WithoutBidiControls(std::string_view utf8);

}  // namespace core
