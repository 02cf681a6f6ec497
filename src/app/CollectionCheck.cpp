#include "app/CollectionCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

#include "app/Settings.h"
#include "core/CollectionNames.h"
#include "core/Summaries.h"
#include "core/TextDecoding.h"

namespace {

struct FileVerdict {
  std::string What;
  bool Starts = false;
};

// The first bytes of a file, for its kind of program.
std::string Head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(256, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

FileVerdict Judge(const std::string& name, const OpenerQuery& opener) {
  const sys::FileLook look = sys::LookAt(name);
  switch (look.Kind) {
    case sys::FileKind::Missing:
      return {"missing"};
    case sys::FileKind::Unknown:
      return {std::string("cannot be looked at (") + std::strerror(look.Error) + ")"};
    case sys::FileKind::Directory:
      return {"a directory"};
    case sys::FileKind::Other:
      return {"not a regular file"};
    case sys::FileKind::Regular:
      break;
  }
  // As the press will be: with this process's effective ids, which exec and open use.
  const bool runs = faccessat(AT_FDCWD, name.c_str(), X_OK, AT_EACCESS) == 0;
  const bool readable = faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) == 0;
  if (runs && !readable) {
    return {"executable but not readable by you: a press runs it if it is a program (ELF); "
            "were it a script, its interpreter could not read it",
            true};
  }
  if (!runs && !readable) {
    return {"neither executable nor readable by you: handed to xdg-open, whose application "
            "cannot read it"};
  }
  if (runs) {
    const std::string head = Head(name);
    if (head.rfind("\x7f" "ELF", 0) == 0) return {"program (ELF)", true};
    if (head.rfind("#!", 0) == 0) {
      const size_t end = head.find('\n');
      std::string line = head.substr(2, end == std::string::npos ? end : end - 2);
      const size_t first = line.find_first_not_of(" \t");
      line = first == std::string::npos ? "" : line.substr(first);
      const std::string interpreter = line.substr(0, line.find_first_of(" \t\r"));
      if (faccessat(AT_FDCWD, interpreter.c_str(), X_OK, AT_EACCESS) != 0) {
        return {"script whose interpreter " + interpreter + " cannot be run"};
      }
      return {"script (#!" + line + ")", true};
    }
    return {"executable, but neither an ELF program nor a #! script: it will not start"};
  }
  const sys::OpenerInfo info = opener(name);
  if (!info.Installed) return {"not executable, and there is no xdg-open to open it"};
  if (!info.Known) return {"not executable: handed to xdg-open (its handler is unknown)", true};
  if (info.Handler.empty()) {
    return {"not executable: handed to xdg-open, which has no application for " + info.MimeType};
  }
  return {"not executable: handed to xdg-open, " + info.MimeType + " opens with " +
              info.Handler,
          true};
}

// The text with every byte a terminal would not print as such written as an escape (\x1b,
// the two bytes of a C1 control, a byte that is not UTF-8), and the controls that reorder
// text as \u202e etc., so that nothing in a collection can drive the terminal or disguise
// the table.
std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  auto hex = [](std::string& out, const char* prefix, unsigned value, int digits) {
    out += prefix;
    for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (4 * d)) & 15];
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = core::Utf8SequenceLength(std::string_view(text).substr(i));
    if (length == 0) {  // not UTF-8: a name written in another encoding
      hex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    const char32_t code = core::Utf8CodePoint(std::string_view(text).substr(i, length));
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
  for (int k = 0; k < reading.LineCount; ++k) {
    const std::string line = std::to_string(k + 1) + " (" + Letter(k) + ")";
    const std::string& prefix = reading.Prefixes[k];
    if (prefix.empty()) {
      out += "  warning: line " + line + " is empty: " + Letter(k) +
             " shows the default text, and the lines after it go to the letters after " +
             Letter(k) + "\n";
    } else if (prefix[0] != Letter(k) && prefix[0] != Letter(k) - 'a' + 'A') {
      out += "  warning: line " + line + " starts with \"" + Printable(prefix) +
             "\", not its letter: its first three characters are skipped all the same\n";
    }
  }
  for (int n = core::kSummaryEntries + 1; n <= reading.FileLineCount; ++n) {
    out += "  warning: line " + std::to_string(n) + " is past the 26th: ignored\n";
  }
  return out;
}

// Reads the summary file as the menu does; `lines` is how many lines give entries (-1: none
// read). What it says ends with a line end.
std::string DescribeSummaries(const std::string& defaultStatus, core::SummaryTable& entries,
                              int& lines) {
  lines = -1;
  const std::string name = core::CollectionName("", core::kSummaryFileName);
  const std::string found =
      name == core::kSummaryFileName ? "" : "found as " + Printable(name) + "; ";
  const core::SummaryReading reading = core::ReadSummaryFile(name, defaultStatus);
  if (!reading.Found) {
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
  char* cwd = getcwd(nullptr, 0);
  out << "Collection: " << (cwd != nullptr ? Printable(cwd) : std::string(".")) << '\n';
  std::free(cwd);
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
    if (k >= lines) {
      summary = "none";
    } else if (entries[k] == own.DefaultStatus) {
      summary = "the default text";
    } else {
      summary = '"' + entries[k] + '"';
    }
    const std::string as = found == name ? "" : ", found as " + found;
    out << name << "  " << (verdict.Starts ? "starts " : "nothing") << "  "
        << Printable(verdict.What + as + "; summary: " + summary) << '\n';
  }
  out << '\n' << starting << " of 26 letters start something.\n";
  return starting > 0;
}
