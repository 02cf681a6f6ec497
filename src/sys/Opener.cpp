/*
 * Classifies a letter's file from stat, its first 256 bytes and access checks, and asks xdg-mime
 * which application handles a document. LookAtLetter starts from LookAt, lets core::KindOfImage
 * judge the bytes, then gathers only the facts that kind calls for. QueryOpener runs xdg-mime
 * twice through FirstLineOf, the second time with the type the first run printed. Both look
 * programs up with OnPath, which reads PATH afresh on each call.
 */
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

// The first line of what the command prints, when it ends with status 0 within two seconds.
std::optional<std::string> FirstLineOf(std::vector<std::string> args) {
  int fds[2];
  // Close-on-exec keeps both ends out of programs that other threads start meanwhile; the child's
  // standard output is a dup2 copy, which does not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  ProcessStart query{std::move(args)};
  query.SearchPath = true;
  query.Stdout = fds[1];
  query.QuietStderr = true;
  const StartedProcess started = StartProcess(query);
  // The child holds its own copy of the write end. With this one left open, read would never
  // report the end of the output and each query would run into the deadline.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return std::nullopt;
  }
  const pid_t pid = started.Pid;
  std::string output;
  // Fixed once for the whole output, so a command that prints little by little cannot prolong it:
  // after 1.5 s of reading, poll gets at most 500 ms.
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
  // Killed before the wait below, which would otherwise last as long as the command does.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // Without a newline, find gives npos and the whole output is returned. No output at all gives an
  // empty string, which callers can tell from the nullopt of a failure.
  return output.substr(0, output.find('\n'));
}

}  // namespace

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    // PATH "/usr/bin::/bin" yields "/usr/bin", "" and "/bin" in turn. The last entry has no colon,
    // so substr takes all that is left and the loop ends after testing it.
    const size_t colon = dirs.find(':');
    // An empty entry is the current directory.
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate = std::string(dir.empty() ? std::string_view(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

OpenerInfo QueryOpener(const std::string& path) {
  OpenerInfo info;
  info.Installed = OnPath("xdg-open");
  if (!info.Installed) return info;
  std::optional<std::string> type = FirstLineOf({"xdg-mime", "query", "filetype", path});
  // An empty type ends the query, because the second one needs a type to ask about. An empty
  // handler further down is a valid answer: no default application.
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
    // ENOTDIR means that a component before the last is not a directory, as in "/etc/passwd/x", so
    // nothing can exist under that path.
    if (errno == ENOENT || errno == ENOTDIR) return {FileKind::Missing};
    return {FileKind::Unknown, errno};
  }
  if (S_ISDIR(st.st_mode)) return {FileKind::Directory};
  return {S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other};
}

core::LetterFacts LookAtLetter(const std::string& path) {
  core::LetterFacts facts;
  const FileLook look = LookAt(path);
  switch (look.Kind) {
    case FileKind::Missing: facts.File = core::LetterFile::Missing; return facts;
    case FileKind::Directory: facts.File = core::LetterFile::Directory; return facts;
    case FileKind::Other: facts.File = core::LetterFile::NotRegular; return facts;
    case FileKind::Unknown:
      facts.File = core::LetterFile::Unreadable;
      facts.Error = look.Error;
      return facts;
    case FileKind::Regular: break;
  }
  std::string head(256, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  ssize_t n = -1;
  if (fd >= 0) {
    while ((n = read(fd, head.data(), head.size())) < 0 && errno == EINTR) {
    }
    close(fd);
  }
  // Cut to what was read, so that the buffer's zero padding is not judged as file content: 5 bytes
  // read leave 5 characters, a failed open or read leaves none. An empty file still counts as
  // readable, as n is 0.
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  facts.Readable = n >= 0;
  // With this process's effective ids, as exec and open judge.
  auto can = [](const char* file, int mode) {
    return faccessat(AT_FDCWD, file, mode, AT_EACCESS) == 0;
  };
  const bool executable = can(path.c_str(), X_OK);
  // A program we may run but not read (mode 0111): only the system can say what it is.
  facts.File = n < 0 && executable ? core::LetterFile::Elf : core::KindOfImage(head);
  if (facts.File == core::LetterFile::Windows) {
    facts.WineOnPath = OnPath("wine");  // wine needs no execute bit on the program
  } else if (!executable) {
    // Replaces the kind found from the bytes: a script without execute permission ends here, and
    // its interpreter is not looked at.
    facts.File = core::LetterFile::NotExecutable;
  } else if (facts.File == core::LetterFile::Script) {
    facts.ScriptLine = core::ScriptLine(head);
    facts.InterpreterPath = core::ScriptInterpreter(head);
    const char* interpreter = facts.InterpreterPath.c_str();
    facts.InterpreterState = !can(interpreter, F_OK)   ? core::Interpreter::Missing
                             : !can(interpreter, X_OK) ? core::Interpreter::CannotRun
                                                       : core::Interpreter::Runs;
    // env starts fine and only then finds no program: the program it looks for is what the
    // script needs. The started program is given the menu's own PATH.
    const std::string program = core::EnvProgram(head);
    if (facts.InterpreterState == core::Interpreter::Runs && !program.empty()) {
      const bool named = program.find('/') != std::string::npos;
      // A program with a slash is tested as a path, a bare name is searched on PATH. "/opt/x" that
      // exists without execute permission becomes CannotRun; "x" found in no PATH directory
      // becomes Missing.
      if (named ? !can(program.c_str(), X_OK) : !OnPath(program)) {
        facts.InterpreterPath = program;
        facts.InterpreterState = named && can(program.c_str(), F_OK)
                                     ? core::Interpreter::CannotRun
                                     : core::Interpreter::Missing;
      }
    }
  }
  if (facts.File == core::LetterFile::OtherFormat ||
      facts.File == core::LetterFile::NotExecutable) {
    facts.OpenerOnPath = OnPath("xdg-open");
  }
  return facts;
}

}  // namespace sys
