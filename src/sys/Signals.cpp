#include "sys/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace sys {
namespace {

int writeEnd = -1;
int readEnd = -1;

void OnSignal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  (void)!write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

int CatchTerminationSignals() {
  if (readEnd >= 0) return readEnd;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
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

void EndOnLostDisplay() {
  static const char kLine[] = "quillore: the connection to the X server was lost\n";
  (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(1);
}

}  // namespace sys
