/*
 * Checks how measured display properties become a numeric code, lines that tell the user what to
 * change, and French advice texts. The code adds 1 for a size other than 800x600, 2 for too few
 * colours and 4 for a font resolution other than 96 dpi. The advice is chosen by that code, while
 * the problem lines come straight from the readings and a separate flag for the drawing level. A
 * version test for DirectX stands on its own.
 */
#include "core/DisplayCheck.h"

#include <gtest/gtest.h>

namespace core {
namespace {

struct CodeCase {
  const char* what;
  TDisplayReadings readings;  // width, height, dpi x, dpi y, planes, bits per pixel
  int code;
};

// Colour depth is planes times bits per pixel and must reach 16: 4 planes of 8 bits give 32 and
// pass, 3 of 5 give 15 and add 2. One wrong dpi value adds the same 4 as two, and size is compared
// for equality, so a larger screen also sets flag 1. Default readings fail all three checks, 1 + 2
// + 4 = 7.
TEST(DisplayCheckCode, SumsTheFlagsOfTheReadings) {
  const CodeCase cases[] = {
      {"800x600, 16 bits, 96 dpi", {800, 600, 96, 96, 1, 16}, 0},
      {"1024x768 only changes flag 1", {1024, 768, 96, 96, 1, 16}, 1},
      {"width alone off", {799, 600, 96, 96, 1, 32}, 1},
      {"height alone off", {800, 601, 96, 96, 1, 32}, 1},
      {"8 bits per pixel", {800, 600, 96, 96, 1, 8}, 2},
      {"product exactly 16 with one plane", {800, 600, 96, 96, 1, 16}, 0},
      {"product exactly 16 with two planes", {800, 600, 96, 96, 2, 8}, 0},
      {"product 15", {800, 600, 96, 96, 1, 15}, 2},
      {"product 15 from three planes", {800, 600, 96, 96, 3, 5}, 2},
      {"planes count, not bits alone", {800, 600, 96, 96, 4, 8}, 0},
      {"120 dpi both ways", {800, 600, 120, 120, 1, 16}, 4},
      {"96 dpi across, 120 down", {800, 600, 96, 120, 1, 16}, 4},
      {"120 dpi across, 96 down", {800, 600, 120, 96, 1, 16}, 4},
      {"640x480, 8 bits, 120 dpi", {640, 480, 120, 120, 1, 8}, 7},
      {"nothing measured yet", {}, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayCheckCode(c.readings), c.code) << c.what;
}

// Unlike the code, these lines leave the screen size out: 1024x768 with enough colours gives an
// empty list. Several problems come in a fixed order, colours, then font, then drawing level, and
// the vectors are compared with that order.
TEST(DisplayProblems, OneLinePerReasonWithWhatToDo) {
  const std::string colour =
      "the display has 8 bits per pixel; 16 or more are needed: start the X server with "
      "-depth 24";
  const std::string font =
      "the desktop's font resolution is 120 dpi (Xft.dpi); 96 is needed: set Xft.dpi to 96 "
      "(echo 'Xft.dpi: 96' | xrdb -merge) or use a private X server (see the README)";
  const std::string directx =
      "the setup library libdsetup.so reports a drawing level below 6; 6 or later is needed: "
      "put the libdsetup.so built with quillore beside it";
  struct Case {
    const char* what;
    TDisplayReadings readings;
    bool directXOk;
    std::vector<std::string> lines;
  } cases[] = {
      {"usable at another size", {1024, 768, 96, 96, 1, 24}, true, {}},
      {"8 bits", {800, 600, 96, 96, 1, 8}, true, {colour}},
      {"120 dpi", {1024, 768, 120, 120, 1, 32}, true, {font}},
      {"both, and no drawing level", {640, 480, 120, 120, 1, 8}, false, {colour, font, directx}},
      {"drawing level alone", {800, 600, 96, 96, 1, 16}, false, {directx}},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayProblems(c.readings, c.directXOk), c.lines) << c.what;
  // Different resolutions across and down are both told.
  const auto lines = DisplayProblems({800, 600, 96, 120, 1, 16}, true);
  // Stops the test here if the list is empty, as the next line reads its first element.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("is 96 x 120 dpi"), std::string::npos) << lines[0];
}

// Flag 1 adds no words, so codes 1, 3, 5 and 7 read like 0, 2, 4 and 6. Codes 6 and 7 have a joint
// sentence of their own rather than the two suffixes in a row. Values outside 0 to 7 give the bare
// prefix, even -1, whose bits are all set.
TEST(DisplayAdvice, EveryCodeGetsItsSuffix) {
  const std::string prefix = "Vous devez reconfigurer l'affichage";
  const std::string colours =
      " en choisissant un nombre de couleurs de 65536 minimum. Les changements se font dans le "
      "panneau de configuration de Windows.";
  const std::string font =
      " en choisissant une taille de police de 96 dpi (petites polices). Les changements se font "
      "dans le panneau de configuration de Windows.";
  const std::string both =
      " en 65536 couleurs minimum et choisir une taille de police de 96 dpi (petites polices). Les "
      "changements se font dans le panneau de configuration de Windows.";
  const std::pair<int, std::string> cases[] = {
      {0, prefix},          {1, prefix},          {2, prefix + colours}, {3, prefix + colours},
      {4, prefix + font},   {5, prefix + font},   {6, prefix + both},    {7, prefix + both},
      {8, prefix},          {-1, prefix},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(DisplayAdvice(code), text) << "code " << code;
}

TEST(DirectXAdvice, PutsTheAddressBetweenTheTwoFixedPieces) {
  // The literals are split after an escape because a hex escape takes in every hex digit that
  // follows, and the c of the next syllable is one.
  const std::string head =
      "Vous devez installer Microsoft DirectX 6 minimum. Pour ce, lancez l'ex\xC3\xA9"
      "cution de dxsetup.exe depuis le CD-ROM ou t\xC3\xA9l\xC3\xA9"
      "chargez le module manquant depuis ";
  const std::string tail = " avant de l'ex\xC3\xA9" "cuter.";
  EXPECT_EQ(DirectXAdvice("http://dx.example.org/dx6"), head + "http://dx.example.org/dx6" + tail);
  // An empty address leaves the two pieces joined, with the spaces of both around the gap.
  EXPECT_EQ(DirectXAdvice(""), head + tail);
  // A translation puts the address where its %1 is, or leaves it out.
  EXPECT_EQ(DirectXAdvice("http://a.example", "from %1, then run it"), "from http://a.example, then run it");
  EXPECT_EQ(DirectXAdvice("http://a.example", "reinstall the package"), "reinstall the package");
}

// The version carries the major number in the high 16 bits and the minor in the low 16, and only
// the minor is compared with 6. That is why 0xFFFF0005 fails on its 5 while 0x00000006 passes.
TEST(IsDirectX6OrLater, ComparesOnlyTheMinorNumberInTheLowHalf) {
  const std::pair<uint32_t, bool> cases[] = {
      {(4u << 16) | 5, false},  // DirectX 5
      {(4u << 16) | 6, true},   {(4u << 16) | 7, true},  {(4u << 16) | 8, true},
      {(4u << 16) | 9, true},
      {0xFFFF0005u, false},     // a large major number does not help
      {0x00000006u, true},      // nor does a zero one hurt
      {0x00000000u, false},
      {0x00048000u, true},      // the low half is unsigned: 32768 is not negative
      {0x0004FFFFu, true},
  };
  for (const auto& [version, ok] : cases)
    EXPECT_EQ(IsDirectX6OrLater(version), ok) << std::hex << version;
}

}  // namespace
}  // namespace core
