/*
 * Prints what a press on each letter of the collection in the current directory would do, and
 * answers whether at least one would start something. RunCollectionCheck first settles the default
 * status text, from the look query when there is one, then has DescribeSummaries read the summary
 * file with that text, and last goes through a.exe to z.exe. For each of them Judge turns the
 * core's facts and decision into words and a yes or no. The summaries must be read before the
 * rows, which use both outputs of that step: the entries and the count of lines that gave them. A
 * letter or summary file that is too slow becomes a finding in the output, and the check goes on.
 */
#include "app/CollectionCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

#include "app/Settings.h"
#include "core/CollectionNames.h"
#include "core/LetterFile.h"
#include "core/Summaries.h"
#include "core/TextDecoding.h"
#include "core/TimeBound.h"

namespace {

// What is the text of the row, Starts what the final count adds up. Starts is false unless given,
// so a verdict written as text alone counts as a press that starts nothing.
struct FileVerdict {
  std::string What;
  bool Starts = false;
};

// What a press on the letter does, by the press's own decision. A file whose medium does not
// answer within the menu's bound is reported as such, so that the check never hangs on it.
FileVerdict Judge(const std::string& name, const OpenerQuery& opener) {
  using P = core::LetterProblem;
  // The lambda holds its own copy of the name, so it refers to nothing in this frame. An empty
  // optional means that time ran out; a file that is missing or cannot be read still comes back as
  // facts.
  const std::optional<core::LetterFacts> looked =
      core::WithinTimeBound([name] { return sys::LookAtLetter(name); });
  if (!looked) {
    return {"could not be looked at within " + core::CollectionFileTimeBoundText() +
            " (a slow or failing medium): a press starts it only once the medium answers"};
  }
  const core::LetterFacts& facts = *looked;
  const core::LetterDecision decision = core::DecideLetter(facts);
  const bool document = facts.File == core::LetterFile::NotExecutable;
  // Problems come before actions: these cases end in a verdict that starts nothing. A decision
  // without one of them goes on to the tests of readability and then to the action.
  switch (decision.Problem) {
    case P::Missing: return {"missing"};
    case P::Unreadable:
      return {std::string("cannot be looked at (") + std::strerror(facts.Error) + ")"};
    case P::Directory: return {"a directory"};
    case P::NotRegular: return {"not a regular file"};
    case P::WindowsWithoutWine: return {"Windows program, and wine is not installed"};
    case P::InterpreterMissing:
      return {"script whose interpreter " + facts.InterpreterPath + " is not there"};
    case P::InterpreterCannotRun:
      return {"script whose interpreter " + facts.InterpreterPath + " cannot be run"};
    case P::NoOpener:
      return {document ? "not executable, and there is no xdg-open to open it"
                       : "executable in a format the system cannot run, and there is no "
                         "xdg-open to open it"};
    default: break;
  }
  // Judged as the press will be: with this process's effective ids, which exec and open use.
  if (!facts.Readable && decision.Action == core::LetterAction::Start) {
    // This has to come before the switch on the action, which would name the file a plain script
    // or program although its contents could not be read.
    return {"executable but not readable by you: a press runs it if it is a program (ELF); "
            "were it a script, its interpreter could not read it",
            true};
  }
  // Returned before the opener is asked: whichever application it named could not read the file,
  // so the letter counts as starting nothing.
  if (!facts.Readable && document) {
    return {"neither executable nor readable by you: handed to xdg-open, whose application "
            "cannot read it"};
  }
  switch (decision.Action) {
    case core::LetterAction::Start:
      if (facts.File == core::LetterFile::Script) {
        return {"script (#!" + facts.ScriptLine + ")", true};
      }
      return {"program (ELF)", true};
    case core::LetterAction::StartWithWine: return {"Windows program: started by wine", true};
    default: break;
  }
  // What is left here is neither started directly nor by wine, so the verdict depends on what the
  // opener knows of the file's type.
  const std::string handed =
      document ? "not executable: handed to xdg-open"
               : "executable in a format the system cannot run: handed to xdg-open";
  const sys::OpenerInfo info = opener(name);
  // An unknown handler is given the benefit of the doubt and counts as starting. A known answer
  // without a handler does not: the type was found, but no application for it.
  if (!info.Known) return {handed + " (its handler is unknown)", true};
  if (info.Handler.empty()) return {handed + ", which has no application for " + info.MimeType};
  return {handed + ", " + info.MimeType + " opens with " + info.Handler, true};
}

// The text with every byte a terminal would not print as such written as an escape (\x1b,
// the two bytes of a C1 control, a byte that is not UTF-8), and the controls that reorder
// text as \u202e etc., so that nothing in a collection can drive the terminal or disguise
// the table.
std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  // Writes the value's lowest `digits` hex digits, the highest first: 0x1b with 2 digits gives 1,
  // then b.
  auto hex = [](std::string& out, const char* prefix, unsigned value, int digits) {
    out += prefix;
    for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (4 * d)) & 15];
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = core::Utf8SequenceLength(std::string_view(text).substr(i));
    // Just one byte is consumed, so that decoding can take up again at the very next one: the
    // Latin-1 bytes E9 74 come out as \xe9t.
    if (length == 0) {  // not UTF-8: a name written in another encoding
      hex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    const char32_t code = core::Utf8CodePoint(std::string_view(text).substr(i, length));
    // A control is escaped byte by byte, not as a code point: U+0085, stored as C2 85, becomes
    // \xc2\x85. The reordering controls below are written as code points instead.
    if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xA0)) {
      for (size_t b = 0; b < length; ++b) hex(out, "\\x", static_cast<unsigned char>(text[i + b]), 2);
    } else if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
               code == 0x200E || code == 0x200F || code == 0x061C) {
      hex(out, "\\u", code, 4);
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

const char* LineEndsName(core::LineEnds e) {
  switch (e) {
    case core::LineEnds::Cr: return "CR line ends";
    case core::LineEnds::Lf: return "LF line ends";
    case core::LineEnds::CrLf: return "CR LF line ends";
    case core::LineEnds::Mixed: return "mixed line ends";
    default: return "no line end";
  }
}

// The letter whose summary line k (from 0) is.
char Letter(int k) { return static_cast<char>('a' + k); }

// What the file holds beyond the entries: one line for each line that cannot be what its
// writer meant.
std::string Warnings(const core::SummaryReading& reading) {
  std::string out;
  // Prefixes is indexed by line, so it must hold at least LineCount items. Line k belongs to
  // letter k by position alone; what the line starts with changes nothing but the warning.
  for (int k = 0; k < reading.LineCount; ++k) {
    const std::string line = std::to_string(k + 1) + " (" + Letter(k) + ")";
    const std::string& prefix = reading.Prefixes[k];
    if (prefix.empty()) {
      out += "  warning: line " + line + " is empty: " + Letter(k) +
             " shows the default text, and the lines after it go to the letters after " +
             Letter(k) + "\n";
    } else if (prefix[0] != Letter(k) && prefix[0] != Letter(k) - 'a' + 'A') {
      // Reached when the first character is the letter in neither case. For k = 2 the two accepted
      // are 'c' and 'c' - 'a' + 'A' = 'C'.
      out += "  warning: line " + line + " starts with \"" + Printable(prefix) +
             "\", not its letter: its first three characters are skipped all the same\n";
    }
  }
  // Counts lines from 1, so it begins at the first line without a letter: a file of 28 lines gets
  // warnings for 27 and 28.
  for (int n = core::kSummaryEntries + 1; n <= reading.FileLineCount; ++n) {
    out += "  warning: line " + std::to_string(n) + " is past the 26th: ignored\n";
  }
  return out;
}

// Reads the summary file as the menu does; `lines` is how many lines give entries (-1: none
// read). What it says ends with a line end.
std::string DescribeSummaries(const std::string& defaultStatus, core::SummaryTable& entries,
                              int& lines) {
  // Set before anything can fail, so that every early return leaves -1 and the caller shows no
  // summary for any letter. The entries are likewise untouched until a read has succeeded.
  lines = -1;
  const std::string name = core::CollectionName("", core::kSummaryFileName);
  const std::string found =
      name == core::kSummaryFileName ? "" : "found as " + Printable(name) + "; ";
  const std::optional<core::SummaryReading> read = core::WithinTimeBound(
      [name, defaultStatus] { return core::ReadSummaryFile(name, defaultStatus); });
  if (!read) {
    return found + "could not be read within " + core::CollectionFileTimeBoundText() +
           " (a slow or failing medium): the menu shows no summaries\n";
  }
  const core::SummaryReading& reading = *read;
  if (!reading.Found) {
    // The reader's "not found" also covers something that is there but is no regular file. A
    // second look tells the two apart; a kind that cannot be told is reported as none.
    const sys::FileKind kind = sys::LookAt(name).Kind;
    if (kind != sys::FileKind::Missing && kind != sys::FileKind::Unknown) {
      return found + "not a regular file, not read\n";
    }
    return "none: every letter shows an empty status line\n";
  }
  if (reading.Error != 0) {
    return found + "cannot be read (" + std::strerror(reading.Error) +
           "): the menu shows this error\n";
  }
  entries = reading.Entries;
  lines = reading.LineCount;
  const int all = reading.FileLineCount;
  return found + core::TextEncodingName(reading.Format.Encoding) + ", " +
         LineEndsName(reading.Format.Ends) + ", " + std::to_string(all) +
         (all == 1 ? " line" : " lines") +
         (all > core::kSummaryEntries ? " (the first 26 give summaries)" : "") + "\n" +
         Warnings(reading);
}

}  // namespace

bool RunCollectionCheck(std::ostream& out, const OpenerQuery& opener, const LookQuery& look) {
  // With a null buffer getcwd allocates one itself, to be released with free. On failure it gives
  // null, which prints as "." and which free accepts.
  char* cwd = getcwd(nullptr, 0);
  out << "Collection: " << (cwd != nullptr ? Printable(cwd) : std::string(".")) << '\n';
  std::free(cwd);
  // The default text serves twice, as what the reader is given and as what the entries are
  // compared with below. Both must use the same text, or "the default text" would not be
  // recognised.
  LookSummary own{"", Settings::DefaultStatusText};
  if (look) {
    own = look();
    out << own.Text;
  }
  core::SummaryTable entries;
  int lines = -1;
  out << core::kSummaryFileName << ": " << DescribeSummaries(own.DefaultStatus, entries, lines)
      << "\nfile   a press  what the file is; the summary its letter shows\n";

  int starting = 0;
  for (int k = 0; k < 26; ++k) {
    const std::string name = std::string(1, Letter(k)) + ".exe";
    const std::string found = core::CollectionName("", name);
    const FileVerdict verdict = Judge(found, opener);
    starting += verdict.Starts ? 1 : 0;
    std::string summary;
    // Covers a file that was not read (-1) as well as a short one: with 3 lines, a to c have
    // entries and d, k = 3, shows "none". The entries are not looked at beyond that count.
    if (k >= lines) {
      summary = "none";
    } else if (entries[k] == own.DefaultStatus) {
      summary = "the default text";
    } else {
      summary = '"' + entries[k] + '"';
    }
    const std::string as = found == name ? "" : ", found as " + found;
    // The row is escaped as a whole, because file names, interpreter paths, script lines and
    // summaries all come from the collection. Starts stays outside, as its words are fixed here.
    out << name << "  " << (verdict.Starts ? "starts " : "nothing") << "  "
        << Printable(verdict.What + as + "; summary: " + summary) << '\n';
  }
  out << '\n' << starting << " of 26 letters start something.\n";
  return starting > 0;
}
