#include "sys/Opener.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "sys/Process.h"

namespace sys {
namespace {

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// The first line of what the command prints, when it ends with status 0 within two seconds.
std::optional<std::string> FirstLineOf(std::vector<std::string> args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  ProcessStart query{std::move(args)};
  query.SearchPath = true;
  query.Stdout = fds[1];
  query.QuietStderr = true;
  const StartedProcess started = StartProcess(query);
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return std::nullopt;
  }
  const pid_t pid = started.Pid;
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      timedOut = true;
      break;
    }
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output.substr(0, output.find('\n'));
}

}  // namespace

OpenerInfo QueryOpener(const std::string& path) {
  OpenerInfo info;
  info.Installed = OnPath("xdg-open");
  if (!info.Installed) return info;
  std::optional<std::string> type = FirstLineOf({"xdg-mime", "query", "filetype", path});
  if (!type || type->empty()) return info;
  std::optional<std::string> handler = FirstLineOf({"xdg-mime", "query", "default", *type});
  if (!handler) return info;
  info.Known = true;
  info.MimeType = *type;
  info.Handler = *handler;
  return info;
}

FileLook LookAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {FileKind::Missing};
    return {FileKind::Unknown, errno};
  }
  if (S_ISDIR(st.st_mode)) return {FileKind::Directory};
  return {S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other};
}

}  // namespace sys
