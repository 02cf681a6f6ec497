/*
 * Sorts a file by its leading bytes and turns what is known about it into what a press does.
 * KindOfImage names the format; ScriptLine, ScriptInterpreter and EnvProgram take a #! line apart.
 * DecideLetter maps the gathered LetterFacts to an action or a problem before a start, and
 * RefusalProblem reads the error of a start that was refused. The code works on its arguments
 * alone: it opens no file and searches no PATH, so the facts have to be gathered beforehand.
 */
#include "core/LetterFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace core {

// substr shortens itself to what is there, so a head shorter than a mark, even an empty one,
// matches none and ends as OtherFormat.
LetterFile KindOfImage(std::string_view head) {
  if (head.substr(0, 4) == "\x7f" "ELF") return LetterFile::Elf;
  if (head.substr(0, 2) == "#!") return LetterFile::Script;
  // Every Windows program starts with the DOS header's mark, whether or not a PE header
  // follows it.
  if (head.substr(0, 2) == "MZ") return LetterFile::Windows;
  return LetterFile::OtherFormat;
}

std::string ScriptLine(std::string_view head) {
  if (head.substr(0, 2) != "#!") return std::string();
  std::string_view line = head.substr(2);
  // Without a line break find gives npos, and the whole rest of the head counts as the line. A CR
  // before the LF stays in the result; ScriptWords treats it as a blank.
  line = line.substr(0, line.find('\n'));
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string() : std::string(line.substr(first));
}

namespace {

// The words of a script's #! line: the interpreter, then its arguments.
std::vector<std::string> ScriptWords(std::string_view head) {
  const std::string line = ScriptLine(head);
  std::vector<std::string> words;
  for (size_t at = 0; (at = line.find_first_not_of(" \t\r", at)) != std::string::npos;) {
    // The last word has no blank after it: find_first_of then gives npos, which min brings back to
    // the line's length.
    const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

std::string ScriptInterpreter(std::string_view head) {
  const std::vector<std::string> words = ScriptWords(head);
  return words.empty() ? std::string() : words.front();
}

std::string EnvProgram(std::string_view head) {
  const std::vector<std::string> words = ScriptWords(head);
  if (words.empty()) return std::string();
  const std::string_view interpreter = words.front();
  if (interpreter != "env" && !interpreter.ends_with("/env")) return std::string();
  // For "/usr/bin/env -S LANG=C python3 -u" the loop skips -S and LANG=C and returns "python3";
  // what follows belongs to that program.
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "-S" || word.find('=') != std::string_view::npos) continue;
    if (word.starts_with('-')) return std::string();
    return std::string(word);
  }
  return std::string();
}

LetterDecision DecideLetter(const LetterFacts& facts) {
  using A = LetterAction;
  using P = LetterProblem;
  switch (facts.File) {
    case LetterFile::Missing: return {A::Nothing, P::Missing};
    case LetterFile::Directory: return {A::Nothing, P::Directory};
    case LetterFile::NotRegular: return {A::Nothing, P::NotRegular};
    case LetterFile::Unreadable: return {A::Nothing, P::Unreadable};
    case LetterFile::Elf: return {A::Start, P::Nothing};
    case LetterFile::Script:
      switch (facts.InterpreterState) {
        case Interpreter::Missing: return {A::Nothing, P::InterpreterMissing};
        case Interpreter::CannotRun: return {A::Nothing, P::InterpreterCannotRun};
        case Interpreter::Runs: return {A::Start, P::Nothing};
      }
      // Reached only by a state outside the enumerators; the final return then answers
      // CannotStart.
      break;
    case LetterFile::Windows:
      return facts.WineOnPath ? LetterDecision{A::StartWithWine, P::Nothing}
                              : LetterDecision{A::Nothing, P::WindowsWithoutWine};
    case LetterFile::OtherFormat:
    case LetterFile::NotExecutable:
      // The desktop's opener, never a shell: a file of no known format is a document.
      return facts.OpenerOnPath ? LetterDecision{A::Open, P::Nothing}
                                : LetterDecision{A::Nothing, P::NoOpener};
  }
  return {A::Nothing, P::CannotStart};
}

LetterProblem RefusalProblem(const LetterFacts& facts, LetterAction action, int error) {
  switch (action) {
    case LetterAction::StartWithWine:
      // Here the program started was the helper, not the file, so ENOENT is reported as the helper
      // missing, although the facts had found it on the PATH.
      return error == ENOENT ? LetterProblem::WindowsWithoutWine : LetterProblem::CannotStart;
    case LetterAction::Open:
      return error == ENOENT ? LetterProblem::NoOpener : LetterProblem::CannotStart;
    default:
      break;
  }
  if (facts.File == LetterFile::Script) {
    // The script itself was readable: what failed is the program its first line names.
    return error == ENOENT ? LetterProblem::InterpreterMissing
                           : LetterProblem::InterpreterCannotRun;
  }
  return LetterProblem::CannotStart;  // an ELF program whose loader or format is not here
}

}  // namespace core
