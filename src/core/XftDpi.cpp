/*
 * Picks a font resolution out of X resource text and checks it, keeping the written value even
 * when the number is refused.
 */
#include "core/XftDpi.h"

#include <charconv>
#include <cmath>

namespace core {

namespace {

std::string_view Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

XftDpiSetting XftDpiFromResources(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  XftDpiSetting setting;
  std::string_view value;
  while (!resources.empty()) {
    const size_t end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    // A last line without a newline takes all that is left, which ends the loop.
    resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
    if (line.substr(0, kKey.size()) == kKey) {
      // Overwrites any earlier match, even with an empty value.
      value = Trimmed(line.substr(kKey.size()));
      setting.Found = true;
    }
  }
  if (!setting.Found) return setting;
  setting.Value = std::string(value);
  double dpi = 0;
  const char* last = value.data() + value.size();
  const auto [end, error] = std::from_chars(value.data(), last, dpi);
  // Requiring end == last refuses trailing text: "96dpi" leaves Dpi at 0, while "96.5" gives 97.
  if (error == std::errc() && end == last && std::isfinite(dpi) && dpi >= 1 &&
      dpi <= kMaxXftDpi) {
    setting.Dpi = static_cast<int>(std::lround(dpi));
  }
  return setting;
}

}  // namespace core
