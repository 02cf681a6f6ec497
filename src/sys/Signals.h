#pragma once
// Termination signals turned into readable bytes, so that the event loop can handle them.

namespace sys {

// Catches SIGTERM, SIGINT, SIGHUP and SIGQUIT: each one caught writes its number to a pipe.
// Returns that pipe's read end (non-blocking, close-on-exec), or -1 when it cannot be made.
// The handler does nothing but write(); called again, it returns the same descriptor.
int CatchTerminationSignals();

// The number of the next signal waiting on that descriptor, or 0 when none is waiting.
int TakeCaughtSignal(int fd);

// True while a caught signal waits to be taken: the program is about to end.
bool TerminationSignalWaiting();

// From now on each signal caught also sends `request` to the socket `fd` (the screen
// guardian's, which then puts the screen back at once, even while the event loop is busy);
// -1 stops that. Whether a signal has sent it since is told by SignalSentRequest.
void AlsoSendOnSignal(int fd, char request);
bool SignalSentRequest();

}  // namespace sys
