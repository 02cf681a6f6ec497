#include "core/Summaries.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace core {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfData = 26;  // Ctrl-Z
constexpr int kEntryCount = 26;

// Splits a byte stream, fed in pieces of any size, into the lines of the summary file and
// stores each completed line at once, so an interrupted read keeps what it has finished.
class SummaryLines {
 public:
  SummaryLines(std::string_view defaultText, SummaryTable& entries, bool decode)
      : defaultText_(defaultText), entries_(entries), decode_(decode) {}

  // False once no more data is wanted: Ctrl-Z was met or the 26th line is complete.
  bool Feed(std::string_view chunk) {
    for (char c : chunk) {
      if (done_) break;
      if (afterCr_) {
        afterCr_ = false;
        if (c == kLf) continue;  // LF right after CR belongs to the same line end
      }
      if (c == kEndOfData) {
        Finish();
      } else if (c == kCr) {
        EndLine();
        afterCr_ = true;
      } else {
        line_ += c;
        inLine_ = true;
      }
    }
    return !done_;
  }

  // End of the data: an unterminated last line still counts.
  void Finish() {
    if (!done_ && inLine_) EndLine();
    done_ = true;
  }

 private:
  void EndLine() {
    std::string& entry = entries_[next_];
    if (line_.size() <= 2) {
      entry = defaultText_;
    } else {
      std::string_view rest = std::string_view(line_).substr(3);
      entry = decode_ ? Cp1252ToUtf8(rest) : std::string(rest);
    }
    line_.clear();
    inLine_ = false;
    if (++next_ == kEntryCount) done_ = true;
  }

  std::string_view defaultText_;
  SummaryTable& entries_;
  bool decode_;
  std::string line_;
  bool inLine_ = false;
  bool afterCr_ = false;
  bool done_ = false;
  int next_ = 0;
};

void ClearEntries(SummaryTable& entries) {
  for (auto& entry : entries) entry.clear();
}

[[noreturn]] void ThrowIo(int error) { throw SummaryIoError{error}; }

}  // namespace

void ParseSummaries(std::string_view bytes, std::string_view defaultText, SummaryTable& entries) {
  SummaryLines lines(defaultText, entries, false);
  lines.Feed(bytes);
  lines.Finish();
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
  SummaryLines lines(defaultText, entries, true);
  char buffer[4096];
  for (;;) {
    const ssize_t got = readCall(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ThrowIo(error);
    }
    if (got == 0) break;
    if (!lines.Feed(std::string_view(buffer, static_cast<size_t>(got)))) break;
  }
  lines.Finish();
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
