#pragma once
// Where a window of a fixed design size shows on a screen of another size: centred, at the
// largest whole scale that fits (never below 1).
namespace core {

struct StagePlacement {
  int Scale = 1;
  int Left = 0, Top = 0;  // screen position of the design's top-left pixel
  bool operator==(const StagePlacement&) const = default;
};

// Left and Top are multiples of the scale, so a design pixel covers whole screen pixels from
// a whole design position; a screen smaller than the design cuts it on both sides.
StagePlacement PlaceOnScreen(int screenWidth, int screenHeight, int designWidth,
                             int designHeight);

}  // namespace core
