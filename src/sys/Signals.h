#pragma once
// Termination signals turned into readable bytes, so that the event loop can handle them,
// and the one way the program ends when its X server goes away.

namespace sys {

// Catches SIGTERM, SIGINT, SIGHUP and SIGQUIT: each one caught writes its number to a pipe.
// Returns that pipe's read end (non-blocking, close-on-exec), or -1 when it cannot be made.
// The handler does nothing but write(); called again, it returns the same descriptor.
int CatchTerminationSignals();

// The number of the next signal waiting on that descriptor, or 0 when none is waiting.
int TakeCaughtSignal(int fd);

// One line on standard error, then the process ends with status 1 at once: with the server
// gone there is nothing left to put back or to close.
[[noreturn]] void EndOnLostDisplay();

}  // namespace sys
