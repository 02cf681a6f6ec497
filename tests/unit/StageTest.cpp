#include "core/Stage.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(Stage, CentredAtTheLargestWholeScale) {
  struct Case {
    int width, height;
    StagePlacement want;
  };
  const Case cases[] = {
      {800, 600, {1, 0, 0}},
      {1024, 768, {1, 112, 84}},
      {1280, 1024, {1, 240, 212}},
      {1599, 1200, {1, 399, 300}},    // one column short of 2x
      {1600, 1199, {1, 400, 299}},    // one row short of 2x
      {1600, 1200, {2, 0, 0}},
      {1920, 1080, {1, 560, 240}},    // 1080 < 1200: wide screens stay at 1x
      {2560, 1440, {2, 480, 120}},
      {1602, 1202, {2, 0, 0}},        // a 1-pixel margin rounds down to the scale
      {1606, 1206, {2, 2, 2}},
      {3840, 2160, {3, 720, 180}},    // the height limits the scale to 3
      {3200, 2400, {4, 0, 0}},
      {640, 480, {1, -80, -60}},      // smaller than the menu: cut on both sides
      {801, 601, {1, 0, 0}},          // odd margins lose their half pixel
  };
  for (const Case& c : cases) {
    const StagePlacement got = PlaceOnScreen(c.width, c.height, 800, 600);
    EXPECT_EQ(got, c.want) << c.width << "x" << c.height << " gave " << got.Scale << "x at "
                           << got.Left << "," << got.Top;
  }
}

}  // namespace
}  // namespace core
