/*
 * Fits a fixed design onto a screen with integer arithmetic alone, keeping nothing between calls.
 */
#include "core/Stage.h"

#include <algorithm>

namespace core {

StagePlacement PlaceOnScreen(int screenWidth, int screenHeight, int designWidth,
                             int designHeight) {
  StagePlacement out;
  if (designWidth > 0 && designHeight > 0) {
    out.Scale = std::max(1, std::min(screenWidth / designWidth, screenHeight / designHeight));
  }
  const int s = out.Scale;
  // Screen 1366, design 640, scale 2: 86 / 4 is 21, so Left is 42.
  out.Left = s * ((screenWidth - s * designWidth) / (2 * s));  // truncated toward zero
  out.Top = s * ((screenHeight - s * designHeight) / (2 * s));
  return out;
}

}  // namespace core
