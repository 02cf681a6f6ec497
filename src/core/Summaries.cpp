#include "core/Summaries.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace core {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfData = 26;  // Ctrl-Z
constexpr int kEntryCount = 26;
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kSpecialBytes("\r\n\x1A", 3);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The continuation bytes a lead byte asks for, and the range allowed for the first of them
// (the narrower ones rule out overlong forms, surrogates and values above U+10FFFF).
bool LeadByte(unsigned char b, int& need, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  return true;
}

// Well-formedness of UTF-8 bytes taken one at a time.
class Utf8Check {
 public:
  void Take(unsigned char b) {
    if (!wellFormed_) return;
    if (need_ == 0) {
      if (b < 0x80) return;
      multiByte_ = true;
      if (!LeadByte(b, need_, lo_, hi_)) wellFormed_ = false;
      return;
    }
    if (b < lo_ || b > hi_) {
      wellFormed_ = false;
      return;
    }
    lo_ = 0x80;
    hi_ = 0xBF;
    --need_;
  }
  // `ended`: the bytes so far are all there is, so a sequence left open is an error.
  bool WellFormed(bool ended) const { return wellFormed_ && (!ended || need_ == 0); }
  bool MultiByte() const { return multiByte_; }

 private:
  bool wellFormed_ = true;
  bool multiByte_ = false;
  int need_ = 0;
  unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// Length of the well-formed sequence that starts `s`, 0 when none does.
size_t SequenceLength(std::string_view s) {
  Utf8Check check;
  for (size_t i = 0; i < s.size() && i < 4; ++i) {
    check.Take(Byte(s[i]));
    if (!check.WellFormed(false)) return 0;
    if (check.WellFormed(true)) return i + 1;
  }
  return 0;
}

// Summary entry from a UTF-8 line: characters counted as code points, each byte that starts
// no well-formed sequence one U+FFFD (as Qt shows it). `cut`: the line was cut short after
// its kept bytes, so a sequence left open at the end is dropped rather than replaced.
std::string Utf8Entry(std::string_view line, bool cut, std::string_view defaultText) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < line.size();) {
    const std::string_view rest = line.substr(i);
    size_t length = SequenceLength(rest);
    if (length == 0 && cut && rest.size() < 4) {
      Utf8Check tail;
      for (char c : rest) tail.Take(Byte(c));
      if (tail.WellFormed(false)) break;
    }
    if (characters++ >= 3) {
      if (length == 0) {
        out.append(kReplacement);
      } else {
        out.append(rest.substr(0, length));
      }
    }
    i += length == 0 ? 1 : length;
  }
  if (characters <= 2) return std::string(defaultText);
  return out;
}

std::string Cp1252Entry(std::string_view line, std::string_view defaultText) {
  if (line.size() <= 2) return std::string(defaultText);
  return Cp1252ToUtf8(line.substr(3));
}

enum EndKind : unsigned { kEndCr = 1, kEndLf = 2, kEndCrLf = 4 };

// Splits the file's bytes, fed in pieces of any size, into its first 26 lines, keeps the first
// kSummaryLineKept bytes of each and judges the format on the way.
class SummaryScanner {
 public:
  // False once no more data is wanted: Ctrl-Z, the 26th line complete or the read limit.
  bool Feed(std::string_view chunk) {
    size_t i = 0;
    while (i < chunk.size()) {
      // The byte after a CR tells CR from CR LF (after line 26 too, when it is at hand).
      if (afterCr_) {
        afterCr_ = false;
        if (chunk[i] == kLf) {  // LF right after CR belongs to the same line end
          ends_ |= kEndCrLf;
          if (done_) break;
          Count(chunk.substr(i++, 1));
          StopAtLimit();
          continue;
        }
        ends_ |= kEndCr;
      }
      if (done_) break;
      const size_t end = std::min(chunk.find_first_of(kSpecialBytes, i), chunk.size());
      if (end > i) {
        i += TakeText(chunk.substr(i, end - i));
      } else {
        TakeLineEndOrStop(chunk[i++]);
      }
    }
    return !done_;
  }

  // The file has no more bytes: an unterminated last line still counts.
  void Finish() {
    if (!done_) EndOfData(true);
    if (afterCr_) ends_ |= kEndCr;  // a CR that ends the last line given
    afterCr_ = false;
  }

  SummaryFormat Format() const {
    SummaryFormat format{SummaryEncoding::Cp1252, LineEnds::None};
    if (head_ == kBom) {
      format.Encoding = SummaryEncoding::Utf8Bom;
    } else if (utf8_.WellFormed(ended_) && utf8_.MultiByte()) {
      format.Encoding = SummaryEncoding::Utf8;
    }
    switch (ends_) {
      case 0: format.Ends = LineEnds::None; break;
      case kEndCr: format.Ends = LineEnds::Cr; break;
      case kEndLf: format.Ends = LineEnds::Lf; break;
      case kEndCrLf: format.Ends = LineEnds::CrLf; break;
      default: format.Ends = LineEnds::Mixed; break;
    }
    return format;
  }

  int LineCount() const { return lineCount_; }

  // Entries of the lines completed so far, decoded as Format() says.
  void Fill(SummaryTable& entries, std::string_view defaultText) const {
    const SummaryEncoding encoding = Format().Encoding;
    for (int k = 0; k < lineCount_; ++k) {
      std::string_view line = lines_[k];
      if (encoding == SummaryEncoding::Cp1252) {
        entries[k] = Cp1252Entry(line, defaultText);
        continue;
      }
      if (k == 0 && encoding == SummaryEncoding::Utf8Bom) line.remove_prefix(kBom.size());
      entries[k] = Utf8Entry(line, cut_[k], defaultText);
    }
  }

 private:
  // Counts bytes read and checks them as UTF-8 (the first three also for a byte-order mark).
  void Count(std::string_view bytes) {
    read_ += bytes.size();
    for (size_t j = 0; head_.size() < kBom.size() && j < bytes.size(); ++j) head_ += bytes[j];
    for (char c : bytes) utf8_.Take(Byte(c));
  }

  void StopAtLimit() {
    if (read_ >= kSummaryReadLimit && !done_) EndOfData(false);
  }

  // Bytes inside a line (no CR, LF or Ctrl-Z), as far as the read limit lets; how many it took.
  size_t TakeText(std::string_view text) {
    text = text.substr(0, kSummaryReadLimit - read_);
    Count(text);
    inLine_ = true;
    std::string& line = lines_[lineCount_];
    const size_t room = kSummaryLineKept - line.size();
    line.append(text.substr(0, room));
    if (text.size() > room) cut_[lineCount_] = true;
    StopAtLimit();
    return text.size();
  }

  // CR, LF or Ctrl-Z.
  void TakeLineEndOrStop(char c) {
    if (c == kEndOfData) {
      EndOfData(true);
      return;
    }
    Count(std::string_view(&c, 1));
    EndLine();
    if (c == kCr) {
      afterCr_ = true;
    } else {
      ends_ |= kEndLf;
    }
    StopAtLimit();
  }

  void EndLine() {
    inLine_ = false;
    if (++lineCount_ == kEntryCount) done_ = true;
  }

  // `ended`: the data really ends here (end of file or Ctrl-Z) rather than at the read limit.
  void EndOfData(bool ended) {
    if (afterCr_) ends_ |= kEndCr;
    afterCr_ = false;
    if (inLine_) EndLine();
    ended_ = ended;
    done_ = true;
  }

  std::array<std::string, kEntryCount> lines_;
  std::array<bool, kEntryCount> cut_{};
  int lineCount_ = 0;
  bool inLine_ = false;
  bool afterCr_ = false;
  bool done_ = false;
  bool ended_ = false;
  unsigned ends_ = 0;
  size_t read_ = 0;
  std::string head_;
  Utf8Check utf8_;
};

void ClearEntries(SummaryTable& entries) {
  for (auto& entry : entries) entry.clear();
}

[[noreturn]] void ThrowIo(int error) { throw SummaryIoError{error}; }

}  // namespace

SummaryFormat DetectSummaryFormat(std::string_view bytes) {
  SummaryScanner scanner;
  scanner.Feed(bytes);
  scanner.Finish();
  return scanner.Format();
}

int SummaryLineCount(std::string_view bytes) {
  SummaryScanner scanner;
  scanner.Feed(bytes);
  scanner.Finish();
  return scanner.LineCount();
}

bool ReadSummaryFile(const std::string& path, std::string_view defaultText, SummaryTable& entries) {
  return ReadSummaryFile(path, defaultText, entries, [](int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count);
  });
}

bool ReadSummaryFile(const std::string& path, std::string_view defaultText, SummaryTable& entries,
                     const SummaryReadCall& readCall) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open; it has no effect on files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return false;
    ClearEntries(entries);
    ThrowIo(error);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    ClearEntries(entries);
    ThrowIo(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }

  ClearEntries(entries);
  SummaryScanner scanner;
  std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t got = readCall(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      scanner.Fill(entries, defaultText);
      ThrowIo(error);
    }
    if (got == 0) break;
    if (!scanner.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)))) break;
  }
  scanner.Finish();
  scanner.Fill(entries, defaultText);
  if (::close(fd) != 0) ThrowIo(errno);
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP1252 converter");

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char chunk[512];
  while (inLeft > 0) {
    char* to = chunk;
    size_t toLeft = sizeof chunk;
    const size_t result = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(chunk, static_cast<size_t>(to - chunk));
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    const auto byte = static_cast<unsigned char>(*in);
    if (errno != EILSEQ || byte < 0x80) {
      ::iconv_close(cd);
      throw std::runtime_error("CP1252 conversion failed");
    }
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the code page: keep their value
    // as the control character of the same number.
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
    ++in;
    --inLeft;
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace core
