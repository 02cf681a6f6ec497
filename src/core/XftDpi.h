#pragma once
// The desktop's font resolution, Xft.dpi, as published in the X resources.
#include <string>
#include <string_view>

namespace core {

struct XftDpiSetting {
  bool Found = false;  // an Xft.dpi line is there
  std::string Value;   // its value as written
  int Dpi = 0;         // 0: unset, or set to something that is not a sensible figure
  bool Rejected() const { return Found && Dpi == 0; }
};

// Dots per inch that count: a finite number from 1 to this, rounded to the nearest whole.
constexpr double kMaxXftDpi = 1000;

// Reads the text of the X resources (the RESOURCE_MANAGER property): the last "Xft.dpi:" line
// wins. The number is read independently of the locale; anything but a finite number in the
// range above leaves Dpi at 0.
XftDpiSetting XftDpiFromResources(std::string_view resources);

}  // namespace core
