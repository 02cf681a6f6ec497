// Fuzz target: the summary reader and the format detection against the reference reading.
// Any difference, not only a crash, stops the run with both readings printed.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "SummaryReference.h"
#include "core/Summaries.h"

namespace {

constexpr std::string_view kDefault = "d e f a u l t";

// The reader needs a regular file to open; the bytes come through its read call instead.
const std::string& EmptyFile() {
  static const std::string path = [] {
    std::string name = "/tmp/quillore-fuzz-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) ::abort();
    ::close(fd);
    std::atexit([] { ::unlink(EmptyFile().c_str()); });
    return name;
  }();
  return path;
}

void PrintBytes(const char* label, std::string_view bytes) {
  std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
  for (size_t i = 0; i < bytes.size() && i < 200; ++i)
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(bytes[i]));
  std::fprintf(stderr, "\n");
}

[[noreturn]] void Differ(const char* what, int entry, std::string_view got, std::string_view want) {
  std::fprintf(stderr, "summary reader and reference differ: %s, entry %d\n", what, entry + 1);
  PrintBytes("reader", got);
  PrintBytes("reference", want);
  ::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  // Pieces of every size, one byte included, so that line ends and UTF-8 sequences straddle
  // reads; the size follows from the input so that a finding replays alike.
  const size_t piece = size % 4 == 0 ? size + 1 : 1 + size % 61;
  size_t offset = 0;
  auto serve = [&](int, void* buffer, size_t count) -> ssize_t {
    const size_t n = std::min({count, piece, file.size() - offset});
    std::memcpy(buffer, file.data() + offset, n);
    offset += n;
    return static_cast<ssize_t>(n);
  };

  const core::SummaryReading got = core::ReadSummaryFile(EmptyFile(), kDefault, serve);
  if (!got.Found || got.Error != 0) ::abort();
  const ReferenceReading want = ReferenceRead(file, kDefault);
  for (int k = 0; k < 26; ++k) {
    if (got.Entries[k] != want.Entries[k]) Differ("entries", k, got.Entries[k], want.Entries[k]);
  }
  auto same = [](const char* what, int reader, int reference) {
    if (reader != reference) Differ(what, -1, std::to_string(reader), std::to_string(reference));
  };
  same("line count", got.LineCount, want.LineCount);
  same("lines in the file", got.FileLineCount, want.FileLineCount);
  same("encoding", static_cast<int>(got.Format.Encoding), static_cast<int>(want.Format.Encoding));
  same("line ends", static_cast<int>(got.Format.Ends), static_cast<int>(want.Format.Ends));
  return 0;
}
