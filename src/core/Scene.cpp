/*
 * Computes the title scene's numbers and draws nothing; between calls only LcgRandom keeps state.
 */
#include "core/Scene.h"

#include <chrono>

namespace core {

int LcgRandom::Draw(int n) {
  if (n <= 0) return 0;
  // The unsigned product wraps modulo 2^32, as this generator needs. A new state of 2^31 with n =
  // 20 gives 10.
  state_ = state_ * 1664525u + 1013904223u;
  // The high bits of a power-of-two LCG are the well-mixed ones: scale the state onto 0..n-1.
  return static_cast<int>((static_cast<uint64_t>(state_) * static_cast<uint32_t>(n)) >> 32);
}

uint32_t MillisecondsSinceMidnightUtc() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(ms % (24LL * 60 * 60 * 1000));
}

void StepWalk(WalkState& s, int changeDraw, int stepDraw) {
  if (changeDraw == 0) s.ButtonDirection = s.ButtonDirection == 1 ? -1 : 1;
  s.ButtonAngle += stepDraw * s.ButtonDirection;
  // From 253 a step of 4 reaches 257 and lands on 0, not 1.
  if (s.ButtonAngle > 255) s.ButtonAngle = 0;
  if (s.ButtonAngle < 0) s.ButtonAngle = 255;
}

bool InButtonZone(int x, int y, int cx, int cy, int height) {
  const int64_t dx2 = 2 * int64_t{x - cx}, dy2 = 2 * int64_t{y - cy}, h = height;
  return 9 * dx2 * dx2 + 10 * dy2 * dy2 < 10 * h * h;
}


}  // namespace core
