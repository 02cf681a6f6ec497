#pragma once
// What the program makes sure of before anything else runs.

namespace sys {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that nothing opened later
// (the X connection, say) takes its number and receives what is meant for standard error;
// and ignores SIGPIPE, so that a standard error whose reader is gone costs a line, not the
// program. Started programs get the default disposition back.
void SecureProcessEntry();

}  // namespace sys
