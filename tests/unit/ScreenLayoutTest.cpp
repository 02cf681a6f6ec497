// Which screens the menu switches, and what it records to put back: RandR layouts as numbers.
#include "core/ScreenLayout.h"

#include <gtest/gtest.h>

namespace {

using core::CrtcReading;
using core::ScreenReading;

// Ids that only have to differ from each other. kMode800 and kMode800b have the same size but run
// at 60 and 75 in the mode table of OneMonitor, which lets the tests tell rates apart.
constexpr uint32_t kMode1024 = 0x46, kMode800 = 0x47, kMode1280 = 0x42, kMode800b = 0x50;

// One output on one CRTC at 1024 x 768, offering 1024 x 768, 1280 x 1024 and 800 x 600, with a
// second CRTC that is off: a single monitor.
ScreenReading OneMonitor() {
  ScreenReading s;
  s.Width = 1024;
  s.Height = 768;
  s.WidthMm = 271;
  s.HeightMm = 203;
  // The cases below change this layout by index: Crtcs[0] is the live one and Outputs[0] is the
  // output it drives. Mode 0 marks the second CRTC as off. Output 0x3d is listed but driven by no
  // CRTC, so the 800 x 600 mode that it offers must not count for this layout.
  s.Crtcs = {{{0x3a, kMode1024, 0, 0, core::kRotateNormal, {0x3b}}, 1024, 768, false},
             {{0x3c, 0, 0, 0, core::kRotateNormal, {}}, 0, 0, false}};
  s.Outputs = {{0x3b, {kMode1024, kMode1280, kMode800}}, {0x3d, {kMode1024, kMode800b}}};
  s.Modes = {{kMode1024, 1024, 768, 60}, {kMode1280, 1280, 1024, 60}, {kMode800, 800, 600, 60},
             {kMode800b, 800, 600, 75}};
  return s;
}

TEST(ScreenSwitchTest, OneUntransformedCrtcAtTheScreensSizeIsSwitchedAndRecordedWhole) {
  const core::SwitchPlan plan = core::PlanScreenSwitch(OneMonitor(), 800, 600);
  ASSERT_TRUE(plan.Switch.has_value()) << plan.Refusal;
  const core::ScreenLayout& before = plan.Switch->Before;
  EXPECT_EQ(before.Width, 1024);
  EXPECT_EQ(before.Height, 768);
  EXPECT_EQ(before.WidthMm, 271);
  EXPECT_EQ(before.HeightMm, 203);
  EXPECT_EQ(before.Crtc, (core::CrtcState{0x3a, kMode1024, 0, 0, core::kRotateNormal, {0x3b}}));
  const core::ScreenLayout& after = plan.Switch->After;
  EXPECT_EQ(after.Width, 800);
  EXPECT_EQ(after.Height, 600);
  // The same density: 271 mm for 1024 pixels is 212 mm for 800.
  EXPECT_EQ(after.WidthMm, 212);
  // 203 mm for 768 pixels is 203 * 600 / 768 = 158.6 mm for 600, so the result is rounded to the
  // nearest millimetre; cutting it off would give 158.
  EXPECT_EQ(after.HeightMm, 159);
  EXPECT_EQ(after.Crtc, (core::CrtcState{0x3a, kMode800, 0, 0, core::kRotateNormal, {0x3b}}));
}

TEST(ScreenSwitchTest, LayoutsThatOneCrtcCannotPutBackAreRefused) {
  struct Case {
    const char* layout;
    void (*change)(ScreenReading&);
    const char* refusal;
  };
  // Each change also adjusts the sizes that go with it, so that the refusal named is the one under
  // test and not a side effect of numbers that disagree.
  const Case cases[] = {
      {"two monitors side by side",
       [](ScreenReading& s) {
         s.Width = 2048;
         s.Crtcs[1] = {{0x3c, kMode1024, 1024, 0, core::kRotateNormal, {0x3d}}, 1024, 768, false};
       },
       "several outputs are on"},
      {"two monitors showing the same (clones on two CRTCs)",
       [](ScreenReading& s) {
         // The screen keeps the size of both CRTCs here, so comparing sizes would find nothing
         // wrong; the second live CRTC has to be noticed by itself.
         s.Crtcs[1] = {{0x3c, kMode1024, 0, 0, core::kRotateNormal, {0x3d}}, 1024, 768, false};
       },
       "several outputs are on"},
      {"a scaled output (fractional scaling)",
       [](ScreenReading& s) {
         // Screen and CRTC agree on 1280 x 960, which leaves the transform as the reason given.
         s.Width = 1280;
         s.Height = 960;
         s.Crtcs[0].Width = 1280;
         s.Crtcs[0].Height = 960;
         s.Crtcs[0].Transformed = true;
       },
       "the output is scaled or transformed"},
      {"a root larger than its CRTC (xrandr --fb)",
       [](ScreenReading& s) {
         s.Width = 1280;
         s.Height = 900;
       },
       "the screen is larger than its output"},
      {"the CRTC away from the origin",
       [](ScreenReading& s) { s.Crtcs[0].State.X = 10; },
       "the screen is larger than its output"},
      {"a rotated output",
       [](ScreenReading& s) {
         // Width and height swap on the screen and the CRTC alike, as a quarter turn does, so the
         // size comparison holds and the rotation decides.
         s.Width = 768;
         s.Height = 1024;
         s.Crtcs[0].State.Rotation = 2;
         s.Crtcs[0].Width = 768;
         s.Crtcs[0].Height = 1024;
       },
       "the output is rotated or reflected"},
      {"no 800 x 600 mode on the output",
       [](ScreenReading& s) { s.Outputs[0].Modes = {kMode1024, kMode1280}; },
       "the output offers no 800 x 600"},
      {"800 x 600 exists, but only on another output",
       [](ScreenReading& s) { s.Outputs[0].Modes = {kMode1024}; },
       "the output offers no 800 x 600"},
      {"two outputs on the CRTC, one without 800 x 600",
       [](ScreenReading& s) {
         // One CRTC sends one mode to all its outputs, so a mode that just one of the two offers
         // cannot be used.
         s.Crtcs[0].State.Outputs = {0x3b, 0x3d};
         s.Outputs[1].Modes = {kMode1024};
       },
       "the output offers no 800 x 600"},
      {"every CRTC off",
       [](ScreenReading& s) { s.Crtcs[0].State.Mode = 0; },
       "no output is on"},
  };
  for (const Case& c : cases) {
    // A fresh layout for each case, since the change is made in place.
    ScreenReading screen = OneMonitor();
    c.change(screen);
    const core::SwitchPlan plan = core::PlanScreenSwitch(screen, 800, 600);
    EXPECT_FALSE(plan.Switch.has_value()) << c.layout;
    EXPECT_EQ(plan.Refusal, c.refusal) << c.layout;
  }
}

TEST(ScreenSwitchTest, ModeIsOneThatEveryOutputOfTheCrtcOffersAtTheRateAsked) {
  ScreenReading screen = OneMonitor();
  screen.Crtcs[0].State.Outputs = {0x3b, 0x3d};
  // The first output lists kMode800 before kMode800b, but the second lacks it. The plan must go on
  // to kMode800b, the one 800 x 600 mode in both lists.
  screen.Outputs[0].Modes = {kMode1024, kMode800, kMode800b};
  screen.Outputs[1].Modes = {kMode1024, kMode800b};
  const core::SwitchPlan shared = core::PlanScreenSwitch(screen, 800, 600);
  ASSERT_TRUE(shared.Switch.has_value()) << shared.Refusal;
  EXPECT_EQ(shared.Switch->After.Crtc.Mode, kMode800b);
  EXPECT_EQ(shared.Switch->After.Crtc.Outputs, (std::vector<uint32_t>{0x3b, 0x3d}));

  // The last argument asks for a rate; without it any rate will do, as the 75 chosen above shows.
  // Asking for 75 fails on this layout because the live output has 800 x 600 at 60 only.
  const core::SwitchPlan at60 = core::PlanScreenSwitch(OneMonitor(), 800, 600, 60);
  ASSERT_TRUE(at60.Switch.has_value());
  EXPECT_EQ(at60.Switch->After.Crtc.Mode, kMode800);
  EXPECT_FALSE(core::PlanScreenSwitch(OneMonitor(), 800, 600, 75).Switch.has_value());
}

TEST(ScreenSwitchTest, ScreenIsAsSetOnlyWhileItsSizeAndCrtcAreUnchanged) {
  const core::ScreenSwitch planned = *core::PlanScreenSwitch(OneMonitor(), 800, 600).Switch;
  // Builds the reading expected after the planned switch, anew on each call, so that each case
  // below differs from it by its own change alone.
  auto switched = [&] {
    ScreenReading s = OneMonitor();
    s.Width = 800;
    s.Height = 600;
    s.WidthMm = 1;  // the millimetres follow the size and are not compared
    s.Crtcs[0].State.Mode = kMode800;
    s.Crtcs[0].Width = 800;
    s.Crtcs[0].Height = 600;
    return s;
  };
  EXPECT_TRUE(core::IsAsSet(switched(), planned.After));
  EXPECT_FALSE(core::IsAsSet(OneMonitor(), planned.After)) << "put back already";

  struct Case {
    const char* change;
    void (*apply)(ScreenReading&);
  };
  // After the switch a reading that differs in any of these ways must no longer pass for the
  // menu's own setting.
  const Case cases[] = {
      {"the user picked 1024 x 768", [](ScreenReading& s) { s = OneMonitor(); }},
      {"another 800 x 600 mode (another rate)",
       [](ScreenReading& s) { s.Crtcs[0].State.Mode = kMode800b; }},
      {"a larger screen around the same CRTC", [](ScreenReading& s) { s.Width = 1600; }},
      {"the CRTC moved", [](ScreenReading& s) { s.Crtcs[0].State.Y = 5; }},
      {"rotated", [](ScreenReading& s) { s.Crtcs[0].State.Rotation = 8; }},
      {"another output added", [](ScreenReading& s) { s.Crtcs[0].State.Outputs.push_back(0x3d); }},
      {"a scale set", [](ScreenReading& s) { s.Crtcs[0].Transformed = true; }},
      {"the CRTC gone", [](ScreenReading& s) { s.Crtcs.erase(s.Crtcs.begin()); }},
  };
  for (const Case& c : cases) {
    ScreenReading screen = switched();
    c.apply(screen);
    EXPECT_FALSE(core::IsAsSet(screen, planned.After)) << c.change;
  }
}

TEST(ScreenSwitchTest, LayoutTravelsAsTextAndBadTextIsNoLayout) {
  core::ScreenLayout layout{1024, 768, 271, 203, {0x3a, kMode1024, -5, 7, 2, {0x3b, 0xffffffff}}};
  const std::string text = core::EncodeLayout(layout);
  // The fields are width, height, the two millimetre sizes, CRTC id (0x3a is 58), mode (0x46 is
  // 70), X, Y, rotation, the number of outputs and then their ids. X and Y may be negative, and an
  // id may use all 32 bits, up to 4294967295.
  EXPECT_EQ(text, "1024 768 271 203 58 70 -5 7 2 2 59 4294967295");
  const auto back = core::DecodeLayout(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Width, 1024);
  EXPECT_EQ(back->Height, 768);
  EXPECT_EQ(back->WidthMm, 271);
  EXPECT_EQ(back->HeightMm, 203);
  EXPECT_EQ(back->Crtc, layout.Crtc);

  // The output count must match the ids that follow: 2 with one id and 1 with two ids both fail.
  // So do a doubled blank, a negative width or count, a word in place of a number, and 4294967296,
  // which is one more than 32 bits hold.
  for (const char* bad : {"", "1024 768", "1024 768 271 203 58 70 0 0 1 2 59",
                          "1024 768 271 203 58 70 0 0 1 1 59 60", "1024 768 271 203 58 70 0 0 1 0 x",
                          "1024  768 271 203 58 70 0 0 1 0", "-1 768 271 203 58 70 0 0 1 0",
                          "1024 768 271 203 58 4294967296 0 0 1 0", "1024 768 271 203 58 70 0 0 1 -1"}) {
    EXPECT_FALSE(core::DecodeLayout(bad).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
