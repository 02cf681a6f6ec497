#include "core/Stage.h"

#include <algorithm>

#include "core/Layout.h"

namespace core {

StagePlacement PlaceOnScreen(int screenWidth, int screenHeight, int designWidth,
                             int designHeight) {
  StagePlacement out;
  if (designWidth > 0 && designHeight > 0) {
    out.Scale = std::max(1, std::min(screenWidth / designWidth, screenHeight / designHeight));
  }
  const int s = out.Scale;
  out.Left = s * Div(screenWidth - s * designWidth, 2 * s);
  out.Top = s * Div(screenHeight - s * designHeight, 2 * s);
  return out;
}

}  // namespace core
