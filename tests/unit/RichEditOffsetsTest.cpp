#include <gtest/gtest.h>

#include "vcl/ComCtrls.h"

namespace vcl {
namespace {

// Lines {16, 32} are "work in progress" and "revue de littérature sans rature".
TEST(PositionFromCrLfOffset, BreaksCountOnceAndTheEndClamps) {
  struct Case {
    std::vector<int> lines;
    int offset, position;
  };
  const Case cases[] = {
      {{16, 32}, 0, 0},     {{16, 32}, 15, 15},  {{16, 32}, 16, 16},  // CR half: the break
      {{16, 32}, 17, 17},                                           // LF half: next line
      {{16, 32}, 18, 17},   {{16, 32}, 49, 48},  {{16, 32}, 50, 49},  // end of the text
      {{16, 32}, 32, 31},   {{16, 32}, 38, 37},  // "rature" of "littérature", not "ature "
      {{16, 32}, 51, 49},   {{16, 32}, 1000, 49}, {{16, 32}, -5, 0},
      {{0, 0, 3}, 0, 0},    {{0, 0, 3}, 1, 1},   {{0, 0, 3}, 2, 1},
      {{0, 0, 3}, 3, 2},    {{0, 0, 3}, 4, 2},   {{0, 0, 3}, 6, 4},
      {{0, 0, 3}, 7, 5},    {{0, 0, 3}, 9, 5},
      {{5}, 3, 3},          {{5}, 5, 5},         {{5}, 9, 5},
      {{}, 0, 0},           {{}, 4, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PositionFromCrLfOffset(c.lines, c.offset), c.position)
        << "offset " << c.offset << " over " << c.lines.size() << " lines";
}

}  // namespace
}  // namespace vcl
