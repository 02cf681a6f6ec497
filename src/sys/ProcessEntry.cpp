#include "sys/ProcessEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace sys {

void SecureProcessEntry() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // open() takes the lowest free number, which is fd: the lower ones are open by now.
    (void)!open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  signal(SIGPIPE, SIG_IGN);
}

namespace {

void WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void WriteOut(std::string_view text) { WriteWhole(STDOUT_FILENO, text); }

void WriteError(std::string_view text) { WriteWhole(STDERR_FILENO, text); }

}  // namespace sys
