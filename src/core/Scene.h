#pragma once
// The title scene's pure logic: the button's random walk, its hit zone and the rotation formula.
#include <cstdint>

namespace core {

// Source of the scene's random draws: Draw(n) gives 0..n-1.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int Draw(int n) = 0;
};

// The program's one pseudo-random generator (a 32-bit linear congruential generator).
class LcgRandom final : public RandomSource {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  int Draw(int n) override;

 private:
  uint32_t state_ = 0;
};

// Milliseconds since midnight UTC, the seed of the generator.
uint32_t MillisecondsSinceMidnightUtc();

struct WalkState {
  int32_t ButtonAngle = 0;
  int32_t ButtonDirection = 0;
};

// One step of the walk given the two draws of a frame (below 20, below 5): direction flips
// on a 0 (from 0 or -1 to +1, from +1 to -1), then the angle moves by step x direction and
// snaps to the far end of 0..255 (not a modulo wrap).
void StepWalk(WalkState& s, int changeDraw, int stepDraw);

// The button's elliptic zone around its turning point (cx, cy), its vertical half-axis half the
// picture's height: 9(X-cx)^2 + 10(Y-cy)^2 < 10(height/2)^2, in whole numbers (doubled, so an
// odd height loses nothing).
bool InButtonZone(int x, int y, int cx, int cy, int height);

}  // namespace core
