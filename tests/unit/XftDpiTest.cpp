/*
 * Runs resource texts through XftDpiFromResources and checks whether a dpi line was found, which
 * figure it gave and whether it counts as rejected.
 */
#include "core/XftDpi.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(XftDpiFromResources, TakesOnlySensibleFigures) {
  struct Case {
    const char* resources;
    bool found;
    int dpi;
  };
  // A line that is present but unusable gives true with 0, an absent one false with 0. Fractions
  // round, so 95.6 and 96.4 both give 96, yet 0.4 and 1000.5 give 0.
  const Case cases[] = {
      {"", false, 0},
      {"Xft.antialias: 1\nXft.hinting: 1", false, 0},
      {"Xft.dpi: 96", true, 96},
      {"Xft.dpi:\t120\t", true, 120},
      {"Xft.antialias: 1\nXft.dpi: 144\nXft.hinting: 1\n", true, 144},
      {"Xft.dpi: 96\nXft.dpi: 120", true, 120},  // the last line wins
      {"Xft.dpi: 95.6", true, 96},
      {"Xft.dpi: 96.4", true, 96},
      {"Xft.dpi: 1", true, 1},
      {"Xft.dpi: 1000", true, 1000},
      {"Xft.dpi: 1e59", true, 0},
      {"Xft.dpi: 1e12", true, 0},
      {"Xft.dpi: -1e12", true, 0},
      {"Xft.dpi: -96", true, 0},
      {"Xft.dpi: 0", true, 0},
      {"Xft.dpi: 0.4", true, 0},
      {"Xft.dpi: 1000.5", true, 0},
      {"Xft.dpi: nan", true, 0},
      {"Xft.dpi: -nan", true, 0},
      {"Xft.dpi: inf", true, 0},
      {"Xft.dpi: 1e999", true, 0},
      {"Xft.dpi: 96abc", true, 0},
      {"Xft.dpi: 0x60", true, 0},
      {"Xft.dpi: ", true, 0},
      {"Xft.dpi:", true, 0},
      {"Xft.dpi: 96,0", true, 0},
      {"xft.dpi: 120", false, 0},
      {" Xft.dpi: 120", false, 0},
  };
  for (const auto& c : cases) {
    const XftDpiSetting got = XftDpiFromResources(c.resources);
    EXPECT_EQ(got.Found, c.found) << c.resources;
    EXPECT_EQ(got.Dpi, c.dpi) << c.resources;
    // Zero alone is not a rejection: "Xft.dpi: -96" is rejected, while the empty text, also 0, is
    // not, as nothing was found.
    EXPECT_EQ(got.Rejected(), c.found && c.dpi == 0) << c.resources;
  }
}

}  // namespace
}  // namespace core
