#include "core/CrLfOffsets.h"

namespace core {

int PositionFromCrLfOffset(const std::vector<int>& lineLengths, int offset) {
  if (offset < 0) offset = 0;
  int crlfStart = 0;  // where the line starts when a break counts two
  int lfStart = 0;    // where it starts when a break counts one
  const int count = static_cast<int>(lineLengths.size());
  for (int i = 0; i < count; ++i) {
    const int length = lineLengths[i];
    const bool last = i + 1 == count;
    // Inside the line, or on the CR half of its break (the break itself in the one-count model).
    if (offset <= crlfStart + length || last) {
      const int within = offset - crlfStart;
      return lfStart + (within < length ? within : length);
    }
    if (offset == crlfStart + length + 1) return lfStart + length + 1;  // LF half
    crlfStart += length + 2;
    lfStart += length + 1;
  }
  return 0;
}

}  // namespace core
