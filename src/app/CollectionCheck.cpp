#include "app/CollectionCheck.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

#include "app/Settings.h"
#include "core/Summaries.h"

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
  if (access(name.c_str(), X_OK) == 0) {
    const std::string head = Head(name);
    if (head.rfind("\x7f" "ELF", 0) == 0) return {"program (ELF)", true};
    if (head.rfind("#!", 0) == 0) {
      const size_t end = head.find('\n');
      std::string line = head.substr(2, end == std::string::npos ? end : end - 2);
      const size_t first = line.find_first_not_of(" \t");
      line = first == std::string::npos ? "" : line.substr(first);
      const std::string interpreter = line.substr(0, line.find_first_of(" \t\r"));
      if (access(interpreter.c_str(), X_OK) != 0) {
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

// Control characters shown as '?', so that a summary cannot drive the terminal.
std::string Printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';  // a C1 control in UTF-8
      ++i;
    } else {
      out += text[i];
    }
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

// Reads the summary file as the menu does; `lines` is how many lines give entries (-1: none read).
std::string DescribeSummaries(const std::string& defaultStatus, core::SummaryTable& entries,
                              int& lines) {
  lines = -1;
  const core::SummaryReading reading = core::ReadSummaryFile("Sommaire.txt", defaultStatus);
  if (!reading.Found) {
    const sys::FileKind kind = sys::LookAt("Sommaire.txt").Kind;
    if (kind != sys::FileKind::Missing && kind != sys::FileKind::Unknown) {
      return "not a regular file, not read";
    }
    return "none: every letter shows an empty status line";
  }
  if (reading.Error != 0) {
    return std::string("cannot be read (") + std::strerror(reading.Error) +
           "): the menu shows this error";
  }
  entries = reading.Entries;
  lines = reading.LineCount;
  return std::string(core::TextEncodingName(reading.Format.Encoding)) + ", " +
         LineEndsName(reading.Format.Ends) + ", " + std::to_string(lines) +
         (lines == 1 ? " line" : " lines");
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
  out << "Sommaire.txt: " << DescribeSummaries(own.DefaultStatus, entries, lines) << "\n\n"
      << "file   a press  what the file is; the summary its letter shows\n";

  int starting = 0;
  for (int k = 0; k < 26; ++k) {
    const std::string name = std::string(1, static_cast<char>('a' + k)) + ".exe";
    const FileVerdict verdict = Judge(name, opener);
    starting += verdict.Starts ? 1 : 0;
    std::string summary;
    if (k >= lines) {
      summary = "none";
    } else if (entries[k] == own.DefaultStatus) {
      summary = "the default text";
    } else {
      summary = '"' + Printable(entries[k]) + '"';
    }
    out << name << "  " << (verdict.Starts ? "starts " : "nothing") << "  " << verdict.What
        << "; summary: " << summary << '\n';
  }
  out << '\n' << starting << " of 26 letters start something.\n";
  return starting > 0;
}
