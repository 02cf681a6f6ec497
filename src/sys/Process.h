#pragma once
// The one way this program starts another process, and the environment that process gets.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sys {

struct ProcessStart {
  std::vector<std::string> Argv;  // Argv[0] is the program
  bool SearchPath = false;        // Argv[0] is looked up on PATH when it has no slash
  std::string Directory = {};     // where it starts; empty: here
  int Stdin = -1;                 // a descriptor of ours given as its 0; -1: our own 0
  int Stdout = -1;                // the same for 1
  bool QuietStderr = false;       // its 2 goes to /dev/null
};

struct StartedProcess {
  pid_t Pid = -1;
  int Error = 0;  // why it did not start (the exec's own error included); 0 when it did
  explicit operator bool() const { return Error == 0; }
};

// Starts a process without waiting for it: in a session of its own (the terminal's Ctrl-C
// and hang-up reach only this program), with no signal blocked and every signal at its
// default disposition (SIGPIPE included), holding no descriptor of ours past 2, in the
// environment this program was started with. The caller reaps it. Safe on any thread.
StartedProcess StartProcess(const ProcessStart& start);

// A descriptor that becomes readable when the child `pid` ends (the caller closes it), or -1
// when the system offers none.
int ProcessEndDescriptor(pid_t pid);

// The wait status of the child `pid` once it has ended, reaping it; nothing while it runs.
std::optional<int> ReapIfEnded(pid_t pid);

// Sets an environment variable for this program alone: processes started later get the
// value it had before (or none). Call before any thread starts.
void SetOwnEnvironment(const char* name, const char* value);

// The environment StartProcess gives, as NAME=VALUE entries.
std::vector<std::string> StartEnvironment();

}  // namespace sys
