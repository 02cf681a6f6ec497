#pragma once
// The summary file: up to 26 one-line summaries, in code page 1252, UTF-8 or UTF-16.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/TextDecoding.h"

namespace core {

using SummaryTable = std::array<std::string, 26>;

// The file's name in the collection (found ignoring case, see CollectionName).
inline constexpr const char* kSummaryFileName = "Sommaire.txt";

enum class LineEnds { None, Cr, Lf, CrLf, Mixed };
struct SummaryFormat {
  TextEncoding Encoding;
  LineEnds Ends;
};

// Of each line only its first kSummaryLineKept code units (bytes, or two-byte units in UTF-16)
// are kept (more than the status line shows, and the longer the entry, the dearer each hover);
// the rest is skipped.
constexpr size_t kSummaryLineKept = 512;
// Reading stops after this many bytes, whatever the file holds.
constexpr size_t kSummaryReadLimit = size_t{4} << 20;
constexpr int kSummaryEntries = 26;

// What a summary file holds, read the way the menu reads it.
struct SummaryReading {
  bool Found = false;  // a regular file is there (a directory does not count)
  int Error = 0;       // the error number of an open, read or close that failed; 0 if none did
  SummaryTable Entries;  // decoded to UTF-8; empty for the letters without a line
  SummaryFormat Format{TextEncoding::Cp1252, LineEnds::None};
  int LineCount = 0;      // lines that give entries (0 to 26)
  int FileLineCount = 0;  // every line up to Ctrl-Z or the read limit, the 27th and later too
  // What each entry's line starts with: its first three characters (fewer on a shorter line),
  // the ones the entry skips; decoded to UTF-8.
  std::array<std::string, kSummaryEntries> Prefixes;
};

// The reading of a file's bytes. Lines end at CR, LF or CR LF (code units of two bytes in
// UTF-16); a Ctrl-Z ends the data; the last line needs no line end. The encoding is
// DetectTextEncoding's, judged on the part that gives entries (up to the end of line 26, or of
// the data). Entry k comes from line k without its first three characters (code points, the
// byte-order mark not part of line 1; elsewhere it is a character); a line of two characters
// or fewer gives defaultText; a line of three gives an empty entry; lines after the 26th give
// none. `cut`: the bytes stop at the read limit, not at the end of the file, so a sequence left
// open there is dropped rather than replaced.
SummaryReading ParseSummaries(std::string_view bytes, std::string_view defaultText,
                              bool cut = false);

// The read call (same contract as POSIX read), so that a device failing part-way through a
// file can be stood in for; empty means ::read.
using SummaryReadCall = std::function<ssize_t(int fd, void* buffer, size_t count)>;

// Reads at most kSummaryReadLimit bytes of `path` and parses them once. No regular file there
// (a directory does not count): Found false, nothing else set. An error while opening, reading
// or closing: Error holds its number, and the entries hold the lines completed before it
// (an error after the 26th line has ended, or after a Ctrl-Z, costs nothing: the rest is not
// used).
SummaryReading ReadSummaryFile(const std::string& path, std::string_view defaultText,
                               const SummaryReadCall& readCall = {});

}  // namespace core
