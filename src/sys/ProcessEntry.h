#pragma once
// What the program makes sure of before anything else runs, and how it writes to its standard
// streams.
#include <functional>
#include <string_view>

namespace sys {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that nothing opened later
// (the X connection, say) takes its number and receives what is meant for standard error;
// and ignores SIGPIPE, so that a standard error whose reader is gone costs a line, not the
// program. Started programs get the default disposition back.
void SecureProcessEntry();

// Writes `text` whole to standard output or standard error, unbuffered; nothing when the
// stream is closed or its reader gone. No C++ stream is made: the first one a program makes
// sets up the C++ locale (about 0.45 MB resident), which the menu never needs.
void WriteOut(std::string_view text);
void WriteError(std::string_view text);

// Where a piece of text goes: one of those, or a test's string.
using TextOut = std::function<void(std::string_view)>;

}  // namespace sys
