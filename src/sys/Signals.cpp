/*
 * Signals reach the event loop through a pipe: the handler writes each number to it, after sending
 * the optional request byte to a socket, and the loop reads the numbers back one at a time.
 */
#include "sys/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace sys {
namespace {

int writeEnd = -1;
int readEnd = -1;
volatile sig_atomic_t requestFd = -1;
volatile sig_atomic_t request = 0;
volatile sig_atomic_t requestSent = 0;

void OnSignal(int signo) {
  // The handler can interrupt code that is about to look at errno, so its value is put back at the
  // end.
  const int saved = errno;
  const int fd = requestFd;
  if (fd >= 0) {
    const char byte = static_cast<char>(request);
    if (send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) requestSent = 1;
  }
  const unsigned char number = static_cast<unsigned char>(signo);
  (void)!write(writeEnd, &number, 1);
  errno = saved;
}

}  // namespace

int CatchTerminationSignals() {
  if (readEnd >= 0) return readEnd;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  // Both ends are stored before a handler is installed, so OnSignal finds a valid writeEnd.
  readEnd = fds[0];
  writeEnd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signo, &action, nullptr);
  return readEnd;
}

int TakeCaughtSignal(int fd) {
  unsigned char byte = 0;
  ssize_t n;
  while ((n = read(fd, &byte, 1)) < 0 && errno == EINTR) {
  }
  return n == 1 ? byte : 0;
}

bool TerminationSignalWaiting() {
  if (readEnd < 0) return false;
  pollfd waiting{readEnd, POLLIN, 0};
  // A zero timeout only looks; the byte stays for TakeCaughtSignal.
  return poll(&waiting, 1, 0) == 1;
}

void AlsoSendOnSignal(int fd, char byte) {
  requestFd = -1;  // never a half-set pair
  request = byte;
  requestSent = 0;
  requestFd = fd;
}

bool SignalSentRequest() { return requestSent != 0; }

}  // namespace sys
