#include "core/Summaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace core {

namespace {

constexpr char32_t kCr = '\r';
constexpr char32_t kLf = '\n';
constexpr char32_t kEndOfData = 26;  // Ctrl-Z
constexpr size_t kReadPiece = 65536;

enum EndKind : unsigned { kEndCr = 1, kEndLf = 2, kEndCrLf = 4 };

struct Line {
  std::string_view Bytes;
  bool Ended;  // by a line end (not by the end of the data)
};

// The file's lines, split on code units of `unit` bytes. Splitting goes on past line 26 (to
// count them) but the line ends and the judged part cover the first 26 only.
struct Split {
  std::vector<Line> Lines;
  unsigned Ends = 0;
  size_t Judged = 0;      // bytes up to the end of line 26 (with its line end) or of the data
  bool Complete = false;  // everything used is at hand: 26 lines ended, or a Ctrl-Z
};

Split SplitLines(std::string_view bytes, size_t unit, bool bigEndian) {
  auto at = [&](size_t i) -> char32_t {
    if (unit == 1) return static_cast<unsigned char>(bytes[i]);
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  Split split;
  size_t pos = 0;
  size_t end = pos;
  for (;;) {
    while (end + unit <= bytes.size()) {
      const char32_t c = at(end);
      if (c == kCr || c == kLf || c == kEndOfData) break;
      end += unit;
    }
    const bool first26 = split.Lines.size() < kSummaryEntries;
    if (end + unit > bytes.size()) {  // the data ends inside this line
      if (end > pos || bytes.size() > pos) split.Lines.push_back({bytes.substr(pos), false});
      if (first26) split.Judged = bytes.size();
      return split;
    }
    const char32_t c = at(end);
    if (c == kEndOfData) {
      if (end > pos) split.Lines.push_back({bytes.substr(pos, end - pos), false});
      if (first26) split.Judged = end;
      split.Complete = true;
      return split;
    }
    split.Lines.push_back({bytes.substr(pos, end - pos), true});
    unsigned kind = c == kLf ? kEndLf : kEndCr;
    pos = end + unit;
    if (c == kCr && pos + unit <= bytes.size() && at(pos) == kLf) {
      kind = kEndCrLf;  // an LF right after a CR belongs to the same line end
      pos += unit;
    }
    if (first26) {
      split.Ends |= kind;
      split.Judged = pos;
      if (split.Lines.size() == kSummaryEntries) split.Complete = true;
    }
    end = pos;
  }
}

LineEnds EndsOf(unsigned kinds) {
  switch (kinds) {
    case 0: return LineEnds::None;
    case kEndCr: return LineEnds::Cr;
    case kEndLf: return LineEnds::Lf;
    case kEndCrLf: return LineEnds::CrLf;
    default: return LineEnds::Mixed;
  }
}

// Length of the UTF-8 character that starts `text`, which is well-formed.
size_t CharacterLength(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

SummaryReading Parse(std::string_view bytes, std::string_view defaultText, bool cut,
                     Split& split) {
  SummaryReading reading;
  reading.Found = true;
  const TextEncoding mark = ByteOrderMark(bytes);
  const size_t unit = CodeUnitSize(mark);
  split = SplitLines(bytes, unit, mark == TextEncoding::Utf16BeBom);

  // The read limit cuts the data only where the part that counts reaches it.
  const bool judgedCut = cut && !split.Complete && split.Judged == bytes.size();
  reading.Format.Encoding =
      unit == 2 ? mark : DetectTextEncoding(bytes.substr(0, split.Judged), !judgedCut);
  reading.Format.Ends = EndsOf(split.Ends);
  reading.FileLineCount = static_cast<int>(split.Lines.size());
  reading.LineCount = std::min(reading.FileLineCount, kSummaryEntries);

  const size_t bom = ByteOrderMarkSize(reading.Format.Encoding);
  for (int k = 0; k < reading.LineCount; ++k) {
    const Line& line = split.Lines[k];
    std::string_view bytesOfLine = line.Bytes;
    if (k == 0) bytesOfLine.remove_prefix(std::min(bom, bytesOfLine.size()));
    const std::string_view kept = bytesOfLine.substr(0, kSummaryLineKept * unit);
    const bool lineCut = kept.size() < bytesOfLine.size() || (judgedCut && !line.Ended &&
                                                              k + 1 == reading.FileLineCount);
    const std::string text = DecodeText(kept, reading.Format.Encoding, !lineCut);
    size_t skipped = 0;
    int characters = 0;
    for (; characters < 3 && skipped < text.size(); ++characters) {
      skipped += CharacterLength(std::string_view(text).substr(skipped));
    }
    reading.Prefixes[k] = text.substr(0, skipped);
    if (characters <= 2) {
      reading.Entries[k] = std::string(defaultText);
    } else {
      reading.Entries[k] = text.substr(skipped);
    }
  }
  return reading;
}

}  // namespace

SummaryReading ParseSummaries(std::string_view bytes, std::string_view defaultText, bool cut) {
  Split split;
  return Parse(bytes, defaultText, cut, split);
}

SummaryReading ReadSummaryFile(const std::string& path, std::string_view defaultText,
                               const SummaryReadCall& readCall) {
  SummaryReading failed;
  failed.Found = true;
  // O_NONBLOCK keeps a FIFO of that name from blocking the open; it has no effect on files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    failed.Error = errno;
    if (failed.Error == ENOENT || failed.Error == ENOTDIR) return {};
    return failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failed.Error = errno;
    ::close(fd);
    return failed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }

  std::string bytes;
  int readError = 0;
  while (bytes.size() < kSummaryReadLimit) {
    const size_t have = bytes.size();
    const size_t want = std::min(kReadPiece, kSummaryReadLimit - have);
    bytes.resize(have + want);
    const ssize_t got = readCall ? readCall(fd, bytes.data() + have, want)
                                 : ::read(fd, bytes.data() + have, want);
    bytes.resize(have + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readError = errno;
    if (got <= 0) break;
  }
  const int closeError = ::close(fd) != 0 ? errno : 0;

  Split split;
  SummaryReading reading =
      Parse(bytes, defaultText, readError != 0 || bytes.size() == kSummaryReadLimit, split);
  // A read error counts unless everything used was read before it; the line it cut short
  // gives no entry.
  if (readError != 0 && !split.Complete) {
    reading.Error = readError;
    if (!split.Lines.empty() && !split.Lines.back().Ended) {
      const int last = reading.FileLineCount - 1;
      reading.Entries[last].clear();
      reading.Prefixes[last].clear();
      --reading.LineCount;
      --reading.FileLineCount;
    }
  }
  if (reading.Error == 0) reading.Error = closeError;
  return reading;
}

}  // namespace core
