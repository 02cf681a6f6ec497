/*
 * Checks the mapping from an offset that counts each line break as two characters, CR and LF, to a
 * position in a text where a break is one character. The mapping sees only the line lengths, so
 * the first test also builds the text itself to show which word the position hits. The second
 * walks offsets around breaks, empty lines and both ends.
 */
#include "core/CrLfOffsets.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

// Characters of a UTF-8 text as code points, so lengths count characters rather than bytes.
std::u32string Characters(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The shift leaves the payload bits of the lead byte: for C3 A9 the mask is 1F, giving 3, and
    // (3 << 6) | 29 is E9. The input must be well-formed UTF-8.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += c;
    i += 1 + extra;
  }
  return out;
}

TEST(PositionFromCrLfOffset, StrikeOutLandsOnRatureOfLitterature) {
  const std::u32string line1 = Characters("work in progress");
  const std::u32string line2 = Characters("revue de litt\xC3\xA9rature sans rature");
  ASSERT_EQ(line1.size(), 16u);
  ASSERT_EQ(line2.size(), 32u);
  const std::u32string text = line1 + U'\n' + line2;  // one character per break

  // Line two starts at offset 16 + 2 = 18 but at position 17, so offset 32 is its character 14, at
  // position 17 + 14 = 31.
  const int at = PositionFromCrLfOffset({16, 32}, 32);
  EXPECT_EQ(at, 31);
  EXPECT_EQ(text.substr(at, 6), U"rature");
  EXPECT_EQ(text.substr(at - 5, 11), Characters("litt\xC3\xA9rature"));
  EXPECT_NE(text.substr(32, 6), U"rature");  // the offset taken unmapped strikes "ature "
}

TEST(PositionFromCrLfOffset, BreaksCountOnceAndTheEndClamps) {
  struct Case {
    std::vector<int> lines;
    int offset, position;
  };
  // With lines of 16 and 32 the last offset is 16 + 2 + 32 = 50 and the last position 49; larger
  // offsets stay there and negative ones give 0.
  const Case cases[] = {
      {{16, 32}, 0, 0},     {{16, 32}, 15, 15},  {{16, 32}, 16, 16},  // CR half: the break
      {{16, 32}, 17, 17},                                           // LF half: next line
      {{16, 32}, 18, 17},   {{16, 32}, 49, 48},  {{16, 32}, 50, 49},  // end of the text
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
}  // namespace core
