#pragma once
// The summary file: up to 26 one-line summaries, in code page 1252 or UTF-8.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace core {

using SummaryTable = std::array<std::string, 26>;

// An input/output failure while reading the file, with the system's error number.
struct SummaryIoError {
  int ErrorCode;
};

enum class SummaryEncoding { Cp1252, Utf8, Utf8Bom };
enum class LineEnds { None, Cr, Lf, CrLf, Mixed };
struct SummaryFormat {
  SummaryEncoding Encoding;
  LineEnds Ends;
};

// Of each line only its first kSummaryLineKept bytes are kept (more than the status line shows,
// and the longer the entry, the dearer each hover); the rest is skipped.
constexpr size_t kSummaryLineKept = 512;
// Reading stops after this many bytes, whatever the file holds.
constexpr size_t kSummaryReadLimit = size_t{4} << 20;

// The format of a file's bytes, judged on the part the reader reads (up to Ctrl-Z, the end of
// line 26 or kSummaryReadLimit): UTF-8 with a byte-order mark when it starts with one; UTF-8
// when that part is well-formed UTF-8 holding at least one multi-byte sequence; else code
// page 1252. Ends lists the kinds of line end met there (CR, LF, CR LF). Give it the whole
// file, or its first kSummaryReadLimit bytes.
SummaryFormat DetectSummaryFormat(std::string_view bytes);

// How many lines of those bytes the reader takes (0 to 26).
int SummaryLineCount(std::string_view bytes);

// Reads `path` in bounded pieces into entries, decoded to UTF-8.
// Lines end at CR, LF or CR LF; byte 26 ends the data; the last line needs no line end.
// Entry k comes from line k without its first three characters (bytes in code page 1252,
// code points in UTF-8, where the byte-order mark is not part of line 1); a line of two
// characters or fewer gives defaultText; a line of three gives an empty entry; lines after the
// 26th are not read.
// Returns false when no regular file exists there (a directory does not count); nothing is
// touched then. Otherwise all 26 entries are emptied before reading. Throws SummaryIoError on
// an error while opening, testing, reading or closing; the entries of the lines completed
// before it keep their values.
bool ReadSummaryFile(const std::string& path, std::string_view defaultText, SummaryTable& entries);

// The same with the read call as a parameter (same contract as POSIX read), so that a device
// failing part-way through a file can be stood in for.
using SummaryReadCall = std::function<ssize_t(int fd, void* buffer, size_t count)>;
bool ReadSummaryFile(const std::string& path, std::string_view defaultText, SummaryTable& entries,
                     const SummaryReadCall& readCall);

// Code page 1252 to UTF-8. The five bytes the code page leaves undefined map to U+0081 etc.
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace core
