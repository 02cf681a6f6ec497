/*
 * Copies UTF-8 text byte by byte, leaving out the three-byte sequences of the direction controls.
 */
#include "core/BidiControls.h"

namespace core {

std::string WithoutBidiControls(std::string_view utf8) {
  std::string kept;
  kept.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
    if (i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xE2) {
      const auto second = static_cast<unsigned char>(utf8[i + 1]);
      const auto third = static_cast<unsigned char>(utf8[i + 2]);
      if ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
          (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
        // Together with the loop's own ++i this passes all three bytes: 41 E2 80 AE 42 becomes 41
        // 42.
        i += 2;
        continue;
      }
    }
    kept += utf8[i];
  }
  return kept;
}

}  // namespace core
