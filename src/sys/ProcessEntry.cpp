#include "sys/ProcessEntry.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace sys
