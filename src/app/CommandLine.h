#pragma once
// The command line: `quillore [OPTION]... [DIR]`, and everything it asks that needs no display.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/CollectionCheck.h"
#include "sys/ProcessEntry.h"


// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;     // no display, the screen not put back; --check: no letter
constexpr int kExitUsage = 2;       // unknown option, DIR not a directory
constexpr int kExitRefused = 3;     // the display is unsuitable: the advice dialog was shown

struct CommandLine {
  enum class Mode { Run, Help, Version, Check, Error };
  Mode Action = Mode::Run;
  bool KeepResolution = false;
  bool Kiosk = false;
  std::optional<std::string> Directory;
  std::string Error;  // for Mode::Error: what is wrong, one line
};

// Options may come in any order; "--" ends them. Arguments are kept byte for byte.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsageText;

// Why no display can be used, or nothing when one can.
using DisplayProbe = std::function<std::optional<std::string>()>;

struct HandledCommandLine {
  CommandLine Parsed;
  std::optional<int> ExitStatus;  // the program ends here with it; nothing: the menu runs
};

// Handles the command line up to the point where the menu needs the display: prints help,
// the version or an error, enters DIR, runs --check and probes the display.
// `look` tells --check what the collection's own look is.
HandledCommandLine HandleCommandLine(const std::vector<std::string>& args,
                                     const sys::TextOut& out, const sys::TextOut& err,
                                     const DisplayProbe& probe, const LookQuery& look = {});
