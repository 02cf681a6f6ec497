#pragma once
// A rich edit counts a line break as two characters (CR LF); a text document counts one.
#include <vector>

namespace core {

// Maps a character offset that counts each line break as two characters onto a position that
// counts it as one, given the length of each line. An offset on the LF half of a break maps to
// the start of the next line; offsets past the end clamp to the end.
int PositionFromCrLfOffset(const std::vector<int>& lineLengths, int offset);

}  // namespace core
