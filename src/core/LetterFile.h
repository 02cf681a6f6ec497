#pragma once
// What a press does with a letter's file: one decision, from what the file is, shared by the
// menu's press and `--check`.
#include <string>
#include <string_view>

namespace core {

// What a path names, as far as a press is concerned.
enum class LetterFile {
  Missing,
  Directory,
  NotRegular,    // a device, a pipe, a socket
  Unreadable,    // it could not be looked at
  Elf,           // an executable program
  Script,        // an executable file that starts with #!
  Windows,       // an MZ image, with or without a PE header
  OtherFormat,   // executable, in a format the system does not run
  NotExecutable  // a document
};

// What the first bytes of a file say it is: Elf, Script, Windows or OtherFormat.
LetterFile KindOfImage(std::string_view head);

// What follows #! on a script's first line, without the blanks before it ("" for none).
std::string ScriptLine(std::string_view head);

// The interpreter a #! line names ("" when there is none), without its arguments.
std::string ScriptInterpreter(std::string_view head);

// The program a "#!/usr/bin/env NAME" line has env find on PATH, past variable assignments
// and a -S ("" when the interpreter is not env, or when env is given other options, whose
// arguments this does not know).
std::string EnvProgram(std::string_view head);

enum class Interpreter { Runs, Missing, CannotRun };

struct LetterFacts {
  LetterFile File = LetterFile::Missing;
  int Error = 0;                       // why it could not be looked at (Unreadable)
  bool Readable = true;                // its bytes could be read by us
  std::string ScriptLine;              // a script's #! line, past the #!
  std::string InterpreterPath;         // the interpreter it names
  Interpreter InterpreterState = Interpreter::Runs;
  bool WineOnPath = false;
  bool OpenerOnPath = false;           // xdg-open
};

enum class LetterAction { Start, StartWithWine, Open, Nothing };

// Why a press starts nothing; Nothing when it starts something.
enum class LetterProblem {
  Nothing,
  Missing,
  Directory,
  NotRegular,
  Unreadable,
  WindowsWithoutWine,
  InterpreterMissing,
  InterpreterCannotRun,
  NoOpener,       // a document, and no xdg-open to hand it to
  CannotStart,    // the system refused to start it
  OpenerFailed    // xdg-open ran and found no application for it
};

struct LetterDecision {
  LetterAction Action = LetterAction::Nothing;
  LetterProblem Problem = LetterProblem::Nothing;
  bool operator==(const LetterDecision&) const = default;
};

LetterDecision DecideLetter(const LetterFacts& facts);

// What a start that the system refused with `error` means, for a file whose decision was to
// start it (`action`).
LetterProblem RefusalProblem(const LetterFacts& facts, LetterAction action, int error);

}  // namespace core
