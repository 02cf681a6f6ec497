// What a press does with each kind of file, from what the file is.
#include "core/LetterFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using core::Interpreter;
using core::LetterFile;
using A = core::LetterAction;
using P = core::LetterProblem;

// Two bytes are enough for a script or a Windows image, while ELF needs all four of its own, so a
// shorter head counts as another format. The MZ row gives its length because a plain literal would
// end at the first zero byte, and the ELF literal is split because E is a hex digit and would join
// the escape.
TEST(LetterFile, TheFirstBytesTellTheKindOfImage) {
  const struct {
    std::string head;
    LetterFile kind;
  } cases[] = {
      {"\x7f" "ELF\x02\x01\x01", LetterFile::Elf},
      {"#!/bin/sh\n", LetterFile::Script},
      {std::string("MZ\x90\0\3\0\0\0", 8) + std::string(52, '\0') + "PE\0\0", LetterFile::Windows},
      {"MZ", LetterFile::Windows},  // a DOS image without a PE header
      {"@echo off\r\n", LetterFile::OtherFormat},
      {"\x7f" "EL", LetterFile::OtherFormat},
      {"M", LetterFile::OtherFormat},
      {"", LetterFile::OtherFormat},
  };
  for (const auto& c : cases) EXPECT_EQ(core::KindOfImage(c.head), c.kind) << c.head;
}

// Blanks and tabs after the two marks are skipped and the word ends at a blank, a line end or the
// end of the bytes, so a carriage return never becomes part of the path. An empty result stands
// both for a line that names no interpreter and for a head that is no script.
TEST(LetterFile, TheInterpreterIsTheFirstWordOfTheHashBangLine) {
  const struct {
    const char* head;
    const char* interpreter;
  } cases[] = {
      {"#!/bin/sh\necho\n", "/bin/sh"},
      {"#! /usr/bin/env python3\n", "/usr/bin/env"},
      {"#!\t/bin/bash -e\n", "/bin/bash"},
      {"#!/bin/sh\r\n", "/bin/sh"},
      {"#!/usr/bin/tclsh", "/usr/bin/tclsh"},  // no line end within the bytes read
      {"#!\n", ""},
      {"#!   \n", ""},
      {"echo\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(core::ScriptInterpreter(c.head), c.interpreter) << c.head;
}

// The program is looked for only when the interpreter's last path part is exactly env, so myenv
// gives nothing. The option -S and a NAME=value word are passed over to reach the program. With -u
// the next word is the option's own argument, and an empty result is better than taking HOME for a
// program.
TEST(LetterFile, EnvScriptsNameTheProgramEnvLooksFor) {
  const struct {
    const char* head;
    const char* program;
  } cases[] = {
      {"#!/usr/bin/env python3\n", "python3"},
      {"#! /usr/bin/env  tclsh8.6 -f\r\n", "tclsh8.6"},
      {"#!/usr/bin/env -S wish -f\n", "wish"},
      {"#!/usr/bin/env LANG=C perl\n", "perl"},
      {"#!/bin/env /opt/tool/run\n", "/opt/tool/run"},
      {"#!/usr/bin/env -u HOME sh\n", ""},  // an option whose argument is not known here
      {"#!/usr/bin/env\n", ""},
      {"#!/usr/bin/python3\n", ""},
      {"#!/usr/bin/myenv python3\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(core::EnvProgram(c.head), c.program) << c.head;
}

TEST(LetterFile, EachKindHasOneDecision) {
  // The defaults describe an interpreter that runs and a system with neither wine nor an opener,
  // so each row states just the facts that differ.
  auto facts = [](LetterFile file, Interpreter interpreter = Interpreter::Runs, bool wine = false,
                  bool opener = false) {
    core::LetterFacts f;
    f.File = file;
    f.InterpreterState = interpreter;
    f.WineOnPath = wine;
    f.OpenerOnPath = opener;
    return f;
  };
  // Several rows set a fact that must not count: an opener does not help a Windows image without
  // wine, and wine is not tried on an executable of no known format, which goes to the opener like
  // a document. Each row expects either an action or a problem, with the other one Nothing.
  const struct {
    const char* what;
    core::LetterFacts facts;
    core::LetterDecision decision;
  } cases[] = {
      {"missing", facts(LetterFile::Missing), {A::Nothing, P::Missing}},
      {"directory", facts(LetterFile::Directory), {A::Nothing, P::Directory}},
      {"fifo", facts(LetterFile::NotRegular), {A::Nothing, P::NotRegular}},
      {"unreadable", facts(LetterFile::Unreadable), {A::Nothing, P::Unreadable}},
      {"ELF", facts(LetterFile::Elf), {A::Start, P::Nothing}},
      {"script", facts(LetterFile::Script), {A::Start, P::Nothing}},
      {"script, interpreter gone", facts(LetterFile::Script, Interpreter::Missing),
       {A::Nothing, P::InterpreterMissing}},
      {"script, interpreter there but not runnable",
       facts(LetterFile::Script, Interpreter::CannotRun), {A::Nothing, P::InterpreterCannotRun}},
      {"Windows, wine there", facts(LetterFile::Windows, Interpreter::Runs, true),
       {A::StartWithWine, P::Nothing}},
      {"Windows, no wine", facts(LetterFile::Windows, Interpreter::Runs, false, true),
       {A::Nothing, P::WindowsWithoutWine}},
      {"executable of no format", facts(LetterFile::OtherFormat, Interpreter::Runs, true, true),
       {A::Open, P::Nothing}},
      {"executable of no format, no opener", facts(LetterFile::OtherFormat),
       {A::Nothing, P::NoOpener}},
      {"document", facts(LetterFile::NotExecutable, Interpreter::Runs, false, true),
       {A::Open, P::Nothing}},
      {"document, no opener", facts(LetterFile::NotExecutable), {A::Nothing, P::NoOpener}},
  };
  for (const auto& c : cases) {
    const core::LetterDecision d = core::DecideLetter(c.facts);
    // Action and problem are compared apart, so a failure shows which half of the decision is
    // wrong.
    EXPECT_EQ(d.Action, c.decision.Action) << c.what;
    EXPECT_EQ(d.Problem, c.decision.Problem) << c.what;
  }
}

// Covers starts that were decided on but then refused by the system. The same error means
// different things: ENOENT for a script points to its interpreter, while for an ELF file it can
// come from a missing loader and gives the general CannotStart.
TEST(LetterFile, ARefusedStartSaysWhatFailed) {
  core::LetterFacts script;
  script.File = LetterFile::Script;
  core::LetterFacts elf;
  elf.File = LetterFile::Elf;
  // The action counts before the kind of file: the wine and opener rows reuse the ELF facts, yet
  // ENOENT there blames wine or the opener. An opener that exists but may not be run, EACCES,
  // falls back to CannotStart.
  const struct {
    const char* what;
    core::LetterFacts facts;
    A action;
    int error;
    P problem;
  } cases[] = {
      {"script, interpreter gone since", script, A::Start, ENOENT, P::InterpreterMissing},
      // An interpreter that is there, executable, yet of no format the system runs.
      {"script, interpreter of no format", script, A::Start, ENOEXEC, P::InterpreterCannotRun},
      {"script, interpreter on a noexec mount", script, A::Start, EACCES,
       P::InterpreterCannotRun},
      {"ELF for another machine", elf, A::Start, ENOEXEC, P::CannotStart},
      {"ELF whose loader is missing", elf, A::Start, ENOENT, P::CannotStart},
      {"wine gone since", elf, A::StartWithWine, ENOENT, P::WindowsWithoutWine},
      {"opener gone since", elf, A::Open, ENOENT, P::NoOpener},
      {"opener not runnable", elf, A::Open, EACCES, P::CannotStart},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::RefusalProblem(c.facts, c.action, c.error), c.problem) << c.what;
  }
}

}  // namespace
