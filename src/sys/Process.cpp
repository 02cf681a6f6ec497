/*
 * Starts programs in a session of their own, with default signal handling and without the
 * environment changes this program made for itself, and tells when they have ended.
 * SetOwnEnvironment records what a variable held before, StartEnvironment undoes those changes in
 * a copy, and StartProcess passes that copy to the child. The record is shared between threads
 * under ownMutex. ReapIfEnded then collects the status without blocking.
 */
#include "sys/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

extern char** environ;

namespace sys {
namespace {

// The variables this program set for itself, with what they held before (nothing: unset).
std::mutex ownMutex;
std::map<std::string, std::optional<std::string>>& OwnVariables() {
  static std::map<std::string, std::optional<std::string>> variables;
  return variables;
}

}  // namespace

void SetOwnEnvironment(const char* name, const char* value) {
  {
    std::lock_guard<std::mutex> lock(ownMutex);
    auto& own = OwnVariables();
    // Only the first call for a name records the earlier value. A variable that was unset, then
    // set to "1" and later to "2", stays recorded as unset, so started programs do not see it.
    if (own.find(name) == own.end()) {
      const char* before = std::getenv(name);
      own[name] = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    }
  }
  setenv(name, value, 1);
}

std::vector<std::string> StartEnvironment() {
  std::lock_guard<std::mutex> lock(ownMutex);
  const auto& own = OwnVariables();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name(*e, eq != nullptr ? static_cast<size_t>(eq - *e) : std::strlen(*e));
    if (own.find(name) == own.end()) env.emplace_back(*e);
  }
  for (const auto& [name, before] : own) {
    if (before) env.push_back(name + "=" + *before);
  }
  return env;
}

StartedProcess StartProcess(const ProcessStart& start) {
  if (start.Argv.empty() || start.Argv[0].empty()) return {-1, ENOENT};
  std::vector<std::string> args = start.Argv;
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must stay alive and unresized until the
  // spawn returns; the same holds for envStrings.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = StartEnvironment();
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (start.Stdin >= 0) posix_spawn_file_actions_adddup2(&actions, start.Stdin, STDIN_FILENO);
  if (start.Stdout >= 0) posix_spawn_file_actions_adddup2(&actions, start.Stdout, STDOUT_FILENO);
  if (start.QuietStderr) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!start.Directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, start.Directory.c_str());
  }
  // The child carries out these actions in the order they were added. This one comes last because
  // the dup2 steps still need their source descriptors, which may be 3 or above.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals survive exec, so both are reset for the new program. The
  // attributes take effect only through their flags below.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int err = start.SearchPath
                      ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                      : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The spawn calls return the error number itself instead of setting errno.
  if (err != 0) return {-1, err};
  return {pid, 0};
}

int ProcessEndDescriptor(pid_t pid) {
  // Through the system call: this C library's declaration of its wrapper is not C++-ready.
  return static_cast<int>(syscall(SYS_pidfd_open, pid, O_NONBLOCK));
}

std::optional<int> ReapIfEnded(pid_t pid) {
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // waitpid gives 0 while the child still runs. Otherwise the raw wait status is returned, to be
  // read with WIFEXITED and its like.
  if (r == 0) return std::nullopt;
  return r == pid ? status : 0;  // one reaped elsewhere has ended all the same
}

}  // namespace sys
