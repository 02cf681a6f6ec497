#include "core/Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace core {
namespace {

TEST(StepWalk, StandsStillUntilTheFirstChangeWhichGoesForward) {
  WalkState s{100, 0};
  for (int step = 0; step < 5; ++step) {
    StepWalk(s, 7, step);
    EXPECT_EQ(s.ButtonAngle, 100);
    EXPECT_EQ(s.ButtonDirection, 0);
  }
  StepWalk(s, 0, 3);
  EXPECT_EQ(s.ButtonDirection, 1);
  EXPECT_EQ(s.ButtonAngle, 103);
}

TEST(StepWalk, ChangesDirectionAndSnapsToTheFarEnd) {
  struct Case {
    const char* what;
    WalkState before;
    int changeDraw, stepDraw;
    WalkState after;
  };
  const Case cases[] = {
      {"254 + 4 snaps to 0", {254, 1}, 5, 4, {0, 1}},
      {"255 + 1 snaps to 0", {255, 1}, 5, 1, {0, 1}},
      {"253 + 2 reaches 255", {253, 1}, 5, 2, {255, 1}},
      {"1 - 3 snaps to 255", {1, -1}, 5, 3, {255, -1}},
      {"0 - 1 snaps to 255", {0, -1}, 5, 1, {255, -1}},
      {"2 - 2 reaches 0", {2, -1}, 5, 2, {0, -1}},
      {"step 0 leaves the angle", {77, 1}, 5, 0, {77, 1}},
      {"change from +1 gives -1", {10, 1}, 0, 3, {7, -1}},
      {"change from -1 gives +1", {10, -1}, 0, 3, {13, 1}},
      {"change and snap in one step", {254, -1}, 0, 4, {0, 1}},
      {"any non-zero change draw keeps the direction", {10, -1}, 19, 1, {9, -1}},
  };
  for (const auto& c : cases) {
    WalkState s = c.before;
    StepWalk(s, c.changeDraw, c.stepDraw);
    EXPECT_EQ(s.ButtonAngle, c.after.ButtonAngle) << c.what;
    EXPECT_EQ(s.ButtonDirection, c.after.ButtonDirection) << c.what;
  }
}

TEST(InButtonZone, EllipseAroundTheButton) {
  struct Case {
    int x, y;
    bool hand;
  };
  const Case cases[] = {
      {400, 348, true},
      {400, 211, true},  {400, 485, true},  {400, 210, false}, {400, 486, false},
      {255, 348, true},  {545, 348, true},  {254, 348, false}, {546, 348, false},
      {280, 270, false}, {520, 270, false}, {280, 426, false}, {520, 426, false},  // on it
      {250, 210, false},  // top-left corner of the upright picture
  };
  for (const auto& c : cases)
    EXPECT_EQ(InButtonZone(c.x, c.y, 400, 348, 276), c.hand) << "(" << c.x << ", " << c.y << ")";
}

// A smaller picture of odd height: the zone shrinks to it around the same turning point,
// the half height counted exactly (40.5).
TEST(InButtonZone, FollowsTheHeightOfASmallerPicture) {
  const struct {
    int x, y;
    bool hand;
  } cases[] = {
      {400, 348, true}, {400, 388, true}, {400, 308, true}, {400, 389, false}, {400, 307, false},
      {442, 348, true}, {358, 348, true}, {443, 348, false}, {357, 348, false},
      {400, 250, false},  // inside the 276-pixel zone, outside this one
  };
  for (const auto& c : cases)
    EXPECT_EQ(InButtonZone(c.x, c.y, 400, 348, 81), c.hand) << "(" << c.x << ", " << c.y << ")";
}

// The zone was first written with a factor 0.9 in extended precision; the whole-number form
// must agree with it everywhere on the scene.
TEST(InButtonZone, AgreesWithTheExtendedPrecisionForm) {
  const int cx = 400, cy = 348, top = 210;
  int mismatches = 0;
  for (int x = 0; x < 800; ++x)
    for (int y = 0; y < 580; ++y) {
      const int dy2 = (y - cy) * (y - cy), half2 = (top - cy) * (top - cy);
      const long double dx = x - cx;
      const bool hand = static_cast<long double>(half2) > (dx * 0.9L) * dx + dy2;
      if (InButtonZone(x, y, cx, cy, 2 * (cy - top)) != hand && ++mismatches < 5)
        ADD_FAILURE() << "(" << x << ", " << y << ")";
    }
  EXPECT_EQ(mismatches, 0);
}

TEST(LcgRandom, DrawsStayInRangeAndCoverIt) {
  LcgRandom rng;
  rng.Seed(12345);
  for (int n : {1, 3, 5, 20, 256}) {
    std::set<int> seen;
    for (int i = 0; i < 100 * n; ++i) {
      const int d = rng.Draw(n);
      ASSERT_GE(d, 0) << "n " << n;
      ASSERT_LT(d, n) << "n " << n;
      seen.insert(d);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), n) << "not every value drawn below " << n;
  }
}

// The low bits of a power-of-two congruential generator cycle quickly; draws must not come
// from them. Below 2, all four pairs of neighbouring draws must turn up about equally often.
TEST(LcgRandom, NeighbouringDrawsAreNotLockedTogether) {
  LcgRandom rng;
  rng.Seed(2024);
  int pairs[2][2] = {};
  int previous = rng.Draw(2);
  for (int i = 0; i < 20000; ++i) {
    const int d = rng.Draw(2);
    ++pairs[previous][d];
    previous = d;
  }
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      EXPECT_GT(pairs[a][b], 4000) << a << " then " << b;
      EXPECT_LT(pairs[a][b], 6000) << a << " then " << b;
    }
}

TEST(LcgRandom, TheSeedFixesTheSequence) {
  auto sequence = [](uint32_t seed) {
    LcgRandom rng;
    rng.Seed(seed);
    std::vector<int> v;
    for (int i = 0; i < 50; ++i) v.push_back(rng.Draw(i % 2 ? 256 : 20));
    return v;
  };
  EXPECT_EQ(sequence(86399999), sequence(86399999));
  EXPECT_NE(sequence(1), sequence(2));
  // Re-seeding restarts the sequence.
  LcgRandom rng;
  rng.Seed(7);
  const int first = rng.Draw(1 << 30);
  rng.Draw(5);
  rng.Seed(7);
  EXPECT_EQ(rng.Draw(1 << 30), first);
}

TEST(MillisecondsSinceMidnightUtc, FollowsTheClock) {
  // The same clock on both sides: time() reads a coarser one that may lag behind.
  using namespace std::chrono;
  constexpr long long kDay = 24LL * 60 * 60 * 1000;
  auto now = [] {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  const long long before = now();
  const uint32_t ms = MillisecondsSinceMidnightUtc();
  const long long after = now();
  EXPECT_LT(ms, static_cast<uint32_t>(kDay));
  const long long lo = before % kDay, hi = after % kDay;
  if (lo <= hi) {  // not across midnight
    EXPECT_GE(ms, lo);
    EXPECT_LE(ms, hi);
  }
}

}  // namespace
}  // namespace core
