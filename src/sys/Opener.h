#pragma once
// What a letter's file is, and what the desktop's opener (xdg-open) would do with a file that
// is not a program.
#include <string>

#include "core/LetterFile.h"

namespace sys {

// What a path names, following links.
enum class FileKind { Regular, Missing, Directory, Other, Unknown };
struct FileLook {
  FileKind Kind = FileKind::Unknown;
  int Error = 0;  // why it could not be looked at, for Unknown
};
FileLook LookAt(const std::string& path);

// Whether a program of that name is on PATH.
bool OnPath(const std::string& name);

// What a letter's file is, read from the file itself: its kind, its first bytes, a script's
// interpreter, and whether wine and the opener are there. Reads the file: not for the GUI
// thread, whose medium may be slow.
core::LetterFacts LookAtLetter(const std::string& path);

struct OpenerInfo {
  bool Installed = false;  // xdg-open is on PATH
  bool Known = false;      // xdg-mime answered: MimeType and Handler below are meaningful
  std::string MimeType;
  std::string Handler;  // the default application's desktop entry; empty when there is none
};

// Asks xdg-mime, with a bound on the time it may take. Runs programs: not for the GUI thread.
OpenerInfo QueryOpener(const std::string& path);

}  // namespace sys
