/*
 * Turns the program's arguments into a decision and carries out the part of it that needs no
 * display. Parsing only fills a CommandLine; HandleCommandLine then acts on it, printing an error,
 * the help or the version and stopping there, or entering DIR and going on to either the
 * collection check or the display probe. A set exit status tells the caller to end with it, an
 * empty one to run the menu.
 */
#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "app/CollectionCheck.h"

#ifndef QUILLORE_VERSION
// Must be a quoted literal when the build defines it, since the version line joins it to its
// neighbours at compile time.
#define QUILLORE_VERSION "unknown"
#endif

// The exit statuses listed here repeat the kExit constants of the header, so a change to one needs
// the other.
const char* const kUsageText =
    "Usage: quillore [OPTION]... [DIR]\n"
    "  or:  quillore --check [DIR]\n"
    "Full-screen start menu for the programs a.exe to z.exe of the collection in DIR\n"
    "(default: the current directory), with their summaries from DIR/Sommaire.txt.\n"
    "\n"
    "  --keep-resolution  leave the screen's size alone: the 800 x 600 menu is shown\n"
    "                     centred on black\n"
    "  --kiosk            keep the menu up: Escape, Quitter and the window's close do\n"
    "                     nothing, Ctrl+Alt+Q quits (also Kiosk=true in quillore.ini)\n"
    "  --check            show no menu: print one row per letter (its file, its summary)\n"
    "                     and the format of Sommaire.txt\n"
    "  -h, --help         print this help and exit\n"
    "  -v, --version      print the version and exit\n"
    "\n"
    "Keys in the menu: a to z show that letter's summary and mark it; Left and Right\n"
    "move the mark; Return or Space start the marked letter; Escape quits.\n"
    "\n"
    "Exit status:\n"
    "  0       quit (Quitter, Escape, the window's close); --help, --version;\n"
    "          --check found a letter that starts something; another menu runs on\n"
    "          the display (it was brought to the front)\n"
    "  1       no X display, the X connection lost, or the screen size not put back;\n"
    "          --check found no letter that starts anything\n"
    "  2       command-line error: an unknown option, DIR not a directory\n"
    "  3       the display is unsuitable: the advice dialog was shown\n"
    "  128+N   ended by signal N (SIGTERM, SIGINT, SIGHUP, SIGQUIT)\n";

// Flags are gathered first and ranked after the loop, so order does not matter: "--check --help"
// gives Help. An error outranks them all, even after --help.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool help = false, version = false, check = false, optionsEnded = false;
  // Keeps the first error only: "--foo --bar" reports '--foo'.
  auto fail = [&line](const std::string& why) {
    if (line.Action != CommandLine::Mode::Error) {
      line.Action = CommandLine::Mode::Error;
      line.Error = why;
    }
  };
  for (const std::string& arg : args) {
    // After the first "--" everything is a DIR, a second "--" included. A lone "-" is one too, by
    // the size test below.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // Without '=', find gives npos and the name is the whole argument. "--kiosk=1" gives
      // "--kiosk", matches, and is then refused below because name and argument differ.
      const std::string name = arg.substr(0, arg.find('='));
      if (name == "--help" || arg == "-h") {
        help = true;
      } else if (name == "--version" || arg == "-v") {
        version = true;
      } else if (name == "--keep-resolution") {
        line.KeepResolution = true;
      } else if (name == "--kiosk") {
        line.Kiosk = true;
      } else if (name == "--check") {
        check = true;
      } else {
        fail("unknown option '" + arg + "'");
        continue;
      }
      if (name != arg) fail("option '" + name + "' takes no value");
    } else if (line.Directory) {
      fail("only one DIR may be given ('" + *line.Directory + "' and '" + arg + "')");
    } else {
      line.Directory = arg;
    }
  }
  if (line.Action == CommandLine::Mode::Error) return line;
  line.Action = help      ? CommandLine::Mode::Help
                : version ? CommandLine::Mode::Version
                : check   ? CommandLine::Mode::Check
                          : CommandLine::Mode::Run;
  return line;
}

namespace {

// chdir one component at a time, for a path longer than the system's limit; errno on failure.
bool ChangeDirectoryStepwise(const std::string& dir) {
  // The components carry no leading slash, so an absolute path has to start from the root. A
  // failure midway leaves the process in the last directory reached.
  if (!dir.empty() && dir[0] == '/' && chdir("/") != 0) return false;
  size_t start = 0;
  while (start < dir.size()) {
    size_t end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    // Empty components are skipped because chdir("") fails: "a//b/" enters a, then b.
    if (end > start && chdir(dir.substr(start, end - start).c_str()) != 0) return false;
    start = end + 1;
  }
  return true;
}

// A stream whose text goes to `out` as it comes, for the collection check's report: made only
// when that runs, since the first C++ stream a program makes sets up the C++ locale.
class TextOutBuffer : public std::streambuf {
 public:
  explicit TextOutBuffer(const sys::TextOut& out) : out_(out) {}

 protected:
  // Reporting all n characters as taken keeps the stream from entering a failed state.
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    out_(std::string_view(text, static_cast<size_t>(n)));
    return n;
  }
  // No put area is ever set, so single characters arrive here one by one. An eof carries no
  // character, and not_eof turns it into a value that means success.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char one = traits_type::to_char_type(c);
      out_(std::string_view(&one, 1));
    }
    return traits_type::not_eof(c);
  }

 private:
  // Held by reference: the callback must outlive the buffer.
  const sys::TextOut& out_;
};

// Makes DIR the current directory; false with a line on `err` when it cannot be.
bool EnterDirectory(const std::string& dir, const sys::TextOut& err) {
  struct stat st {};
  // errno is saved at once, before another call can change it.
  const int statError = stat(dir.c_str(), &st) == 0 ? 0 : errno;
  const char* why = nullptr;
  if (statError == ENAMETOOLONG) {
    // Too long for one call: a step that is not a directory fails with ENOTDIR.
    if (!ChangeDirectoryStepwise(dir)) why = std::strerror(errno);
  } else if (statError != 0) {
    why = std::strerror(statError);
  } else if (!S_ISDIR(st.st_mode)) {
    why = "not a directory";
  } else if (chdir(dir.c_str()) != 0) {
    why = std::strerror(errno);
  }
  if (why == nullptr) return true;
  err("quillore: " + dir + ": " + why + "\n");
  return false;
}

}  // namespace

// Help, version and errors return before DIR is looked at, so "--help nowhere" still exits with 0.
HandledCommandLine HandleCommandLine(const std::vector<std::string>& args,
                                     const sys::TextOut& out, const sys::TextOut& err,
                                     const DisplayProbe& probe, const LookQuery& look) {
  HandledCommandLine handled{ParseCommandLine(args), std::nullopt};
  const CommandLine& line = handled.Parsed;
  auto end = [&handled](int status) {
    handled.ExitStatus = status;
    return handled;
  };
  switch (line.Action) {
    case CommandLine::Mode::Error:
      err("quillore: " + line.Error + " (quillore --help lists the options)\n");
      return end(kExitUsage);
    case CommandLine::Mode::Help:
      out(kUsageText);
      return end(kExitOk);
    case CommandLine::Mode::Version:
      out("quillore " QUILLORE_VERSION "\n");
      return end(kExitOk);
    default:
      break;
  }
  // DIR comes before the check and the menu, as the collection's files are looked up in the
  // current directory.
  if (line.Directory && !EnterDirectory(*line.Directory, err)) return end(kExitUsage);
  if (line.Action == CommandLine::Mode::Check) {
    TextOutBuffer buffer(out);
    std::ostream report(&buffer);
    return end(RunCollectionCheck(report, sys::QueryOpener, look) ? kExitOk : kExitFailure);
  }
  // Probed last, so that --check also works without a display.
  if (std::optional<std::string> problem = probe()) {
    err("quillore: " + *problem + "\n");
    return end(kExitFailure);
  }
  return handled;
}
