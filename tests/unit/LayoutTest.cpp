/*
 * Checks the rectangles computed for the menu from the screen size and the measured label sizes.
 * Tests start from one set of design sizes, change a few inputs and compare the results with
 * worked-out numbers. The letters form a row of 26 cells, each 23 wide, centred in the gap between
 * the Accueil and Quitter labels, and the panel around them takes its place and height from the
 * letter a.
 */
#include "core/Layout.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// Label sizes that the design fonts give: every label 13 high.
MenuLayoutInput DesignInput() {
  // Letters have only heights here, because their width is a fixed cell of 23 and not a measured
  // size.
  MenuLayoutInput in;
  in.ScreenWidth = 800;
  in.ScreenHeight = 600;
  in.Accueil = {51, 13};
  in.Quitter = {31, 13};
  in.LetterHeights.fill(13);
  in.Apropos = {300, 13};
  return in;
}

// The row starts at (800 - 598 + 51 - 31) / 2 = 111, where 598 is 26 * 23; the side margins of 15
// cancel out. The about text is centred in the panel, (598 - 300) / 2 = 149, and RichEdit3 in its
// 30-high panel, (30 - 13) / 2 = 8.
TEST(MenuLayout, DesignSizesOn800x600) {
  const MenuLayout l = ComputeMenuLayout(DesignInput());
  const std::pair<const char*, std::pair<TRect, TRect>> rows[] = {
      {"window", {l.Window, {0, 0, 800, 600}}},
      {"DXDraw", {l.DXDraw, {0, 0, 800, 580}}},
      {"RichEdit1", {l.RichEdit1, {200, 172, 400, 26}}},
      {"RichEdit2", {l.RichEdit2, {200, 498, 400, 26}}},
      {"Panel2", {l.Panel2, {180, 400, 620, 30}}},
      {"RichEdit3", {l.RichEdit3, {0, 8, 620, 30}}},
      {"Accueil", {l.Accueil, {15, 584, 51, 13}}},
      {"Quitter", {l.Quitter, {754, 584, 31, 13}}},
      {"Panel1", {l.Panel1, {111, 584, 598, 13}}},
      {"Apropos", {l.Apropos, {149, 0, 300, 13}}},
  };
  for (const auto& [name, rects] : rows) {
    const auto& [got, want] = rects;
    EXPECT_EQ(got, want) << name << " at " << got.Left << "," << got.Top << " " << got.Width
                         << "x" << got.Height;
  }
  EXPECT_EQ(l.LetterSpacing, 0);

  // Each left edge is 111 + 23 * k; the last cell ends at 686 + 23 = 709, the right edge of
  // Panel1.
  const int lefts[26] = {111, 134, 157, 180, 203, 226, 249, 272, 295, 318, 341, 364, 387,
                         410, 433, 456, 479, 502, 525, 548, 571, 594, 617, 640, 663, 686};
  for (int k = 0; k < 26; ++k)
    EXPECT_EQ(l.Letters[k], (TRect{lefts[k], 584, 23, 13})) << char('a' + k);
}

// A Quitter label 256 wide makes the numerator 800 - 598 + 51 - 256 = -3, and -3 / 2 is -1 in C++.
// Rounding down would give -2, so replacing the division by a shift changes the result.
TEST(MenuLayout, CentringDivisionTruncatesTowardZero) {
  struct Case {
    const char* what;
    int accueilWidth, quitterWidth;
    int aLeft;
  };
  const Case cases[] = {
      {"numerator 222", 51, 31, 111},
      {"odd numerator 221", 50, 31, 110},
      {"negative numerator -3", 51, 256, -1},
  };
  for (const auto& c : cases) {
    MenuLayoutInput in = DesignInput();
    in.Accueil.Width = c.accueilWidth;
    in.Quitter.Width = c.quitterWidth;
    const MenuLayout l = ComputeMenuLayout(in);
    EXPECT_EQ(l.Letters[0].Left, c.aLeft) << c.what;
    EXPECT_EQ(l.Letters[25].Left, c.aLeft + 25 * 23) << c.what;
    EXPECT_EQ(l.Panel1, (TRect{c.aLeft, 584, 598, 13})) << c.what;
    EXPECT_EQ(l.Quitter.Left, 800 - c.quitterWidth - 15) << c.what;
  }
}

TEST(MenuLayout, AboutTextWiderThanThePanelGetsANegativeLeft) {
  // For 701 the left edge is (598 - 701) / 2 = -103 / 2 = -51, the same as for 700; for 599 it is
  // -1 / 2 = 0.
  const std::pair<int, int> widthToLeft[] = {{598, 0}, {599, 0}, {700, -51}, {701, -51},
                                             {703, -52}};
  for (const auto& [width, left] : widthToLeft) {
    MenuLayoutInput in = DesignInput();
    in.Apropos.Width = width;
    const MenuLayout l = ComputeMenuLayout(in);
    EXPECT_EQ(l.Apropos, (TRect{left, 0, width, 13})) << "text width " << width;
  }
}

// Only horizontal places follow the screen: Quitter moves to 1024 - 31 - 15 = 978, while the row
// keeps its top at 584 although the screen is 768 high.
TEST(MenuLayout, WiderScreenMovesOnlyTheBottomRow) {
  MenuLayoutInput in = DesignInput();
  in.ScreenWidth = 1024;
  in.ScreenHeight = 768;
  const MenuLayout l = ComputeMenuLayout(in);
  EXPECT_EQ(l.Window, (TRect{0, 0, 1024, 768}));
  EXPECT_EQ(l.Quitter, (TRect{978, 584, 31, 13}));
  EXPECT_EQ(l.Letters[0].Left, 223);  // (1024 - 598 + 51 - 31) / 2
  EXPECT_EQ(l.Panel1, (TRect{223, 584, 598, 13}));
  // The scene and what lies over it stay on the 800-pixel scene.
  EXPECT_EQ(l.DXDraw, (TRect{0, 0, 800, 580}));
  EXPECT_EQ(l.RichEdit1, (TRect{200, 172, 400, 26}));
  EXPECT_EQ(l.RichEdit2, (TRect{200, 498, 400, 26}));
  EXPECT_EQ(l.Panel2.Left + l.Panel2.Width, 800);
  EXPECT_EQ(l.RichEdit3.Width, 620);
}

TEST(MenuLayout, StatusLineAndAboutPanelFollowTheHeightOfA) {
  MenuLayoutInput in = DesignInput();
  in.LetterHeights[0] = 10;  // a smaller font for a than for the other letters
  // A taller q changes its own rectangle alone; the panel keeps the height 10 of a.
  in.LetterHeights[16] = 15;  // q
  const MenuLayout l = ComputeMenuLayout(in);
  EXPECT_EQ(l.Letters[0].Height, 10);
  EXPECT_EQ(l.Letters[1].Height, 13);
  EXPECT_EQ(l.Letters[16].Height, 15);
  EXPECT_EQ(l.Panel1.Height, 10);
  EXPECT_EQ(l.RichEdit3, (TRect{0, 10, 620, 30}));  // (30 - 10) / 2
}

}  // namespace
}  // namespace core
