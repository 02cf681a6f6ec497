#pragma once
// The summary file: up to 26 one-line summaries in the Windows Latin-1 code page.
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

// Splits raw file bytes into lines: a line ends at CR, optionally followed by LF; a lone LF is
// an ordinary character; byte 26 ends the data; the last line needs no line end.
// Entry k comes from line k without its first three bytes; a line of two bytes or fewer gives
// defaultText; lines after the 26th are ignored; entries without a line stay as they are.
// Entries are the raw bytes (not decoded).
void ParseSummaries(std::string_view bytes, std::string_view defaultText, SummaryTable& entries);

// Reads `path` step by step into entries (decoded to UTF-8 from code page 1252).
// Returns false when no regular file exists there (a directory does not count); nothing is
// touched then. Otherwise all 26 entries are emptied before reading. Throws SummaryIoError on
// an error while opening, testing, reading or closing; the entries completed before it keep
// their values.
bool ReadSummaryFile(const std::string& path, std::string_view defaultText, SummaryTable& entries);

// The same with the read call as a parameter (same contract as POSIX read), so that a device
// failing part-way through a file can be stood in for.
using SummaryReadCall = std::function<ssize_t(int fd, void* buffer, size_t count)>;
bool ReadSummaryFile(const std::string& path, std::string_view defaultText, SummaryTable& entries,
                     const SummaryReadCall& readCall);

// Code page 1252 to UTF-8. The five bytes the code page leaves undefined map to U+0081 etc.
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace core
