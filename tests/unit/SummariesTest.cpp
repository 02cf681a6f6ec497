/*
 * Checks how a summary file becomes a table of 26 entries: each line loses its first three
 * characters, and a line too short for that gives a default text. Some tests hand bytes straight
 * to ParseSummaries; others write a real file in a temporary directory and go through
 * ReadSummaryFile, which accepts a read function of the caller's. That function is the lever for
 * most failure tests: it delivers single bytes, counts what is asked for or fails at a chosen
 * byte. Expected and ExpectTable describe and compare the tables throughout.
 */
#include "core/Summaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

namespace core {
namespace {

namespace fs = std::filesystem;

// The text for lines of fewer than three characters. A line of exactly three gives an empty entry
// instead, so the two cases stay distinct in the tables.
const std::string kDefault = "w w w . q u i l l o r e . e x a m p l e";
SummaryTable FilledWith(const std::string& text) {
  SummaryTable t;
  t.fill(text);
  return t;
}

// The table expected from a file: the listed entries (1-based), every other one empty.
SummaryTable Expected(const std::map<int, std::string>& set) {
  // The strings start out empty, so an entry left out of the map must come back empty too. Keys
  // run from 1 to 26; any other would index outside the table.
  SummaryTable t;
  for (const auto& [k, text] : set) t[k - 1] = text;
  return t;
}

void ExpectTable(const SummaryTable& got, const SummaryTable& want, const std::string& what) {
  for (int k = 0; k < 26; ++k) EXPECT_EQ(got[k], want[k]) << what << ", entry " << k + 1;
}

// Gives each test a directory of its own with the path of a file that does not exist yet. A test
// that needs a file makes it with Write or puts a link, directory or FIFO at that path.
class SummaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random number in the name keeps test processes that run at the same time out of each
    // other's directory.
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("quillore-summaries-" + std::to_string(rd()));
    fs::create_directories(dir_);
    path_ = (dir_ / "Sommaire.txt").string();
  }
  void TearDown() override {
    std::error_code ec;
    // Removing entries needs write and search rights on the directory, so these are given back
    // first. The overloads with an error code do not throw, and a cleanup problem cannot hide the
    // test's result.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the reader opens it. Binary mode and truncation leave exactly these bytes, whatever
    // the case before wrote.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path dir_;
  std::string path_;
};

// A read call that hands out at most one byte at a time: every line end then straddles reads.
ssize_t ReadOneByte(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count ? 1 : 0); }

std::string Lines(int count) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) bytes += "L" + std::to_string(k % 10) + " summary " + std::to_string(k) + "\r\n";
  return bytes;
}

std::map<int, std::string> Summaries(int count) {
  std::map<int, std::string> m;
  for (int k = 1; k <= count; ++k) m[k] = "summary " + std::to_string(k);
  return m;
}

// Text as UTF-16 bytes behind their byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  // The mark is written out by hand for each byte order; the units below are then split to match.
  // ASCII characters give zero bytes, which appending one char at a time keeps.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

const std::u16string kLoneHigh(1, char16_t{0xD800});

struct FileCase {
  const char* what;
  std::string bytes;
  SummaryTable want;
};

// The rows are read twice by the test that uses them, in large reads and byte by byte. Literals
// are split after many hex escapes because a following letter such as b or c would otherwise count
// as another hex digit.
std::vector<FileCase> FileCases() {
  const std::string longText(100000, 'x');
  // The limit applies to the line with its prefix, so the three skipped characters come off the
  // length of the entry.
  const std::string kept(kSummaryLineKept - 3, 'x');
  // Length is tested in characters: two é in UTF-8 are four bytes but still a short line, which
  // gets the default. For the cut lines, "0" and kSummaryLineKept - 2 letters leave room for one
  // byte, C3. Its sequence stays open and is dropped, so kSummaryLineKept - 1 characters remain,
  // and kSummaryLineKept - 4 after the prefix. The UTF-16 row does the same with code units and
  // the first half of a surrogate pair.
  return {
      {"30 lines: the first 26 count", Lines(30), Expected(Summaries(26))},
      {"10 lines: k to z stay empty", Lines(10), Expected(Summaries(10))},
      {"empty file", "", Expected({})},
      {"empty, 1-, 2-, 3- and 4-character lines",
       "\r\n" "a\r\n" "ab\r\n" "abc\r\n" "abcd\r\n",
       Expected({{1, kDefault}, {2, kDefault}, {3, kDefault}, {4, ""}, {5, "d"}})},
      {"blanks are kept", "   \r\n" "01   two blanks each side  \r\n" "  \r\n",
       Expected({{1, ""}, {2, "  two blanks each side  "}, {3, kDefault}})},
      {"LF alone ends a line", "01 one\n02 two\n\n03 three\n",
       Expected({{1, "one"}, {2, "two"}, {3, kDefault}, {4, "three"}})},
      {"Ctrl-Z in the middle of line 5 ends the data",
       "01 one\r\n02 two\r\n03 three\r\n04 four\r\n05 fi\x1A" "ve\r\n06 six\r\n",
       Expected({{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, "fi"}})},
      {"Ctrl-Z at the start of a line gives no line", "01 one\r\n\x1A" "02 two\r\n",
       Expected({{1, "one"}})},
      {"Ctrl-Z after two characters leaves a short line", "01 one\r\n02\x1A" " two\r\n",
       Expected({{1, "one"}, {2, kDefault}})},
      {"one line end at the end adds no line", "01 one\r\n02 two\r\n",
       Expected({{1, "one"}, {2, "two"}})},
      {"an extra line end at the end gives the default", "01 one\r\n02 two\r\n\r\n",
       Expected({{1, "one"}, {2, "two"}, {3, kDefault}})},
      {"last line without a line end", "01 one\r\n02 two",
       Expected({{1, "one"}, {2, "two"}})},
      {"CR without LF ends a line", "01 one\r02 two\r\r03 three",
       Expected({{1, "one"}, {2, "two"}, {3, kDefault}, {4, "three"}})},
      {"only one LF belongs to a CR", "01 one\r\n\n02 two\r\n",
       Expected({{1, "one"}, {2, kDefault}, {3, "two"}})},
      {"LF then CR is two line ends", "01 one\n\r02 two",
       Expected({{1, "one"}, {2, kDefault}, {3, "two"}})},
      {"a long line keeps its first bytes and the next line is read",
       "01 " + longText + "\r\n02 two", Expected({{1, kept}, {2, "two"}})},
      {"decoded from code page 1252 after the length test",
       "01 caf\xE9 \x92 \x80\r\n" "a\xE9\r\n" "ab\xE9\r\n" "abc\x81\r\n",
       Expected({{1, "caf\xC3\xA9 \xE2\x80\x99 \xE2\x82\xAC"}, {2, kDefault}, {3, ""},
                 {4, "\xC2\x81"}})},
      {"UTF-8 with LF: characters, not bytes, are skipped and counted",
       "01 caf\xC3\xA9\n" "\xC3\xA9\xC3\xA9\n" "\xC3\xA9\xC3\xA9\xC3\xA9\n"
       "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\xC3\xA9 x\n",
       Expected({{1, "caf\xC3\xA9"}, {2, kDefault}, {3, ""}, {4, "\xC3\xA9 x"}})},
      {"the byte-order mark is not part of line 1",
       "\xEF\xBB\xBF" "ab\r\n" "\xEF\xBB\xBF" "01 two\r\n",
       Expected({{1, kDefault}, {2, " two"}})},  // elsewhere it is a character
      {"after a byte-order mark each stray byte shows as U+FFFD",
       "\xEF\xBB\xBF" "01 a\xE9" "b\xE2\x82" "c\xED\xA0\x80\n",
       Expected({{1, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c"
                     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}})},
      {"one byte that is not UTF-8 makes the whole file code page 1252",
       "01 caf\xC3\xA9\r\n02 caf\xE9\r\n",
       Expected({{1, "caf\xC3\x83\xC2\xA9"}, {2, "caf\xC3\xA9"}})},
      {"UTF-16 little-endian: characters, not code units, are skipped and counted",
       Utf16(u"01 caf\u00E9\r\n" u"\u00E9\u00E9\n" u"\u00E9\u00E9\u00E9\r"
             u"\u20AC\U0001F600\u00E9\u00E9 x", false),
       Expected({{1, "caf\xC3\xA9"}, {2, kDefault}, {3, ""}, {4, "\xC3\xA9 x"}})},
      {"UTF-16 big-endian: Ctrl-Z ends the data; a byte-order mark past line 1 is a character",
       Utf16(u"01 one\r\n02 \uFEFFtwo\r\n03 thr\x1A" u"ee\r\n", true),
       Expected({{1, "one"}, {2, "\xEF\xBB\xBFtwo"}, {3, "thr"}})},
      // U+0D0A and U+011A hold the bytes of LF, CR and Ctrl-Z, which are not line ends here.
      {"UTF-16: only whole code units end lines or the data",
       Utf16(u"01 \u0D0A\u011A\u0A0D\r\n02 two", false),
       Expected({{1, "\xE0\xB4\x8A\xC4\x9A\xE0\xA8\x8D"}, {2, "two"}})},
      {"UTF-16: a lone surrogate and an odd last byte show as U+FFFD",
       Utf16(u"01 a" + kLoneHigh + u"b\r\n02 c", false) + "x",
       Expected({{1, "a\xEF\xBF\xBD" "b"}, {2, "c\xEF\xBF\xBD"}})},
      {"UTF-16: a line cut after its kept units loses only the open surrogate pair",
       Utf16(u"0" + std::u16string(kSummaryLineKept - 2, u'x') + u"\U0001F600\r\n02 two", true),
       Expected({{1, std::string(kSummaryLineKept - 4, 'x')}, {2, "two"}})},
      {"a UTF-8 line cut after its kept bytes loses only the open sequence",
       "0" + std::string(kSummaryLineKept - 2, 'x') + "\xC3\xA9\xC3\xA9\n02 two\n",
       Expected({{1, std::string(kSummaryLineKept - 4, 'x')}, {2, "two"}})},
  };
}

TEST_F(SummaryFileTest, FileContentsGiveTheTable) {
  for (const auto& c : FileCases()) {
    Write(c.bytes);
    const SummaryReading got = ReadSummaryFile(path_, kDefault);
    ASSERT_TRUE(got.Found) << c.what;
    EXPECT_EQ(got.Error, 0) << c.what;
    ExpectTable(got.Entries, c.want, c.what);

    // With one byte per read, whatever the reader must remember crosses a read: a CR waiting for
    // its LF, half a code unit, an unfinished UTF-8 sequence. The table must not change.
    const SummaryReading slow = ReadSummaryFile(path_, kDefault, ReadOneByte);
    ASSERT_TRUE(slow.Found) << c.what;
    ExpectTable(slow.Entries, c.want, std::string(c.what) + " (one byte per read)");
  }
}

TEST(SummaryFormat, EncodingAndLineEnds) {
  using E = TextEncoding;
  using L = LineEnds;
  std::string utf8Lines;  // 26 lines holding a multi-byte character each
  for (int k = 0; k < 26; ++k) utf8Lines += "01 \xC3\xA9\n";
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    LineEnds ends;
  };
  const Case cases[] = {
      {"empty", "", E::Cp1252, L::None},
      {"plain ASCII, CR LF", "01 one\r\n02 two\r\n", E::Cp1252, L::CrLf},
      {"plain ASCII, LF", "01 one\n02 two\n", E::Cp1252, L::Lf},
      {"plain ASCII, CR", "01 one\r02 two", E::Cp1252, L::Cr},
      {"one line, no line end", "01 one", E::Cp1252, L::None},
      {"CR LF and LF", "01 one\r\n02 two\n", E::Cp1252, L::Mixed},
      {"CR and CR LF", "01 one\r02 two\r\n", E::Cp1252, L::Mixed},
      {"a CR at the very end", "01 one\n02 two\r", E::Cp1252, L::Mixed},
      {"byte-order mark alone", "\xEF\xBB\xBF", E::Utf8Bom, L::None},
      {"byte-order mark, then bytes that are not UTF-8", "\xEF\xBB\xBF" "01 caf\xE9\n",
       E::Utf8Bom, L::Lf},
      {"two bytes of a byte-order mark", "\xEF\xBB" "01 one", E::Cp1252, L::None},
      {"UTF-16 little-endian mark alone", "\xFF\xFE", E::Utf16LeBom, L::None},
      {"UTF-16 big-endian, CR LF", Utf16(u"01 one\r\n02 two\r\n", true), E::Utf16BeBom,
       L::CrLf},
      {"UTF-16 little-endian, LF and CR", Utf16(u"01 one\n02 two\r03", false), E::Utf16LeBom,
       L::Mixed},
      {"a UTF-16 mark after the start is code page 1252", "01 \xFF\xFE\n", E::Cp1252, L::Lf},
      {"valid two-byte sequence", "01 caf\xC3\xA9\n", E::Utf8, L::Lf},
      {"valid three- and four-byte sequences", "01 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n",
       E::Utf8, L::CrLf},
      {"code page 1252 letters", "01 caf\xE9\r\n02 \x80 \x92\r\n", E::Cp1252, L::CrLf},
      {"mixed: UTF-8 then a code-page byte", "01 caf\xC3\xA9\n02 caf\xE9\n", E::Cp1252, L::Lf},
      {"overlong form", "01 \xC0\xAF\n", E::Cp1252, L::Lf},
      {"overlong three-byte form", "01 \xE0\x80\xAF\n", E::Cp1252, L::Lf},
      {"overlong three-byte form just below U+0800", "01 \xE0\x90\x80\n", E::Cp1252, L::Lf},
      {"surrogate", "01 \xED\xA0\x80\n", E::Cp1252, L::Lf},
      {"beyond U+10FFFF", "01 \xF4\x90\x80\x80\n", E::Cp1252, L::Lf},
      {"sequence cut by a line end", "01 \xC3\n\xA9\n", E::Cp1252, L::Lf},
      {"sequence cut by the end of the file", "01 caf\xC3\xA9 \xE2\x82", E::Cp1252, L::None},
      {"bytes after Ctrl-Z are not looked at", "01 caf\xC3\xA9\r\x1A\xE9\n", E::Utf8, L::Cr},
      {"bytes after line 26 are not looked at", utf8Lines + "\xE9\r\n", E::Utf8, L::Lf},
      {"the end of line 26 is looked at", Lines(26), E::Cp1252, L::CrLf},
      {"a lone CR ends line 26 and the file", Lines(25) + "L6 summary 26\r", E::Cp1252, L::Mixed},
  };
  for (const auto& c : cases) {
    const SummaryFormat got = ParseSummaries(c.bytes, kDefault).Format;
    EXPECT_EQ(got.Encoding, c.encoding) << c.what;
    EXPECT_EQ(got.Ends, c.ends) << c.what;
  }
}

// Files that would cost time or memory without bounds: what is kept of each line and how far
// the file is read are both bounded.
TEST_F(SummaryFileTest, HostileFilesAreReadWithinBounds) {
  const std::string kept(kSummaryLineKept - 3, 'x');
  // regular says whether the path leads to a regular file, and so whether Found is expected; the
  // encoding is compared for those rows alone.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool regular;
    SummaryTable want;
    TextEncoding encoding = TextEncoding::Cp1252;
  };
  auto longLines = [&](const std::string& p) {
    std::ofstream out(p, std::ios::binary);
    // Each line is 100004 bytes, about 2.6 MB in all. Entry 26 can be filled only if the read
    // limit reaches past the first 25 lines.
    for (int k = 0; k < 26; ++k) out << "01 " << std::string(100000, 'x') << '\n';
  };
  auto manyMegabytesInLine1 = [&](const std::string& p) {
    std::ofstream out(p, std::ios::binary);
    out << "01 " << std::string(kSummaryReadLimit, 'x') << "\n02 two\n";
  };
  // 200 MB of zero bytes without one line end; sparse, so it takes no room on the disk.
  auto hugeWithoutLineEnds = [](const std::string& p) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 200 shifted left by 20 is 209715200 bytes. The zero bytes are ordinary characters to the
    // reader, so entry 1 is a run of them and not an empty text.
    ASSERT_EQ(::ftruncate(fd, off_t{200} << 20), 0);
    ::close(fd);
  };
  // The limit falls inside the last character read: the cut is not held against UTF-8.
  auto characterCutByTheLimit = [](const std::string& p) {
    const std::string line1 = "01 caf\xC3\xA9\n" "02 ";
    std::ofstream out(p, std::ios::binary);
    out << line1 << std::string(kSummaryReadLimit - line1.size() - 1, 'x') << "\xC3\xA9\n";
  };
  const Case cases[] = {
      {"26 lines of 100 KB", longLines, true, FilledWith(kept)},
      {"a UTF-8 character cut by the read limit", characterCutByTheLimit, true,
       Expected({{1, "caf\xC3\xA9"}, {2, kept}}), TextEncoding::Utf8},
      {"a first line longer than the read limit", manyMegabytesInLine1, true,
       Expected({{1, kept}})},
      {"200 MB without a line end", hugeWithoutLineEnds, true,
       Expected({{1, std::string(kSummaryLineKept - 3, '\0')}})},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       false, Expected({})},
  };
  for (const auto& c : cases) {
    // Clears what the previous row left. For a symbolic link this removes the link and not what it
    // points to.
    fs::remove_all(path_);
    c.make(path_);
    size_t requested = 0;
    auto counting = [&](int fd, void* buffer, size_t count) {
      // Counts what is asked for and not what arrives, so a reader that requests far too much
      // fails even on a short file.
      requested += count;
      return ::read(fd, buffer, count);
    };
    const SummaryReading got = ReadSummaryFile(path_, kDefault, counting);
    EXPECT_EQ(got.Found, c.regular) << c.what;
    EXPECT_EQ(got.Error, 0) << c.what;
    ExpectTable(got.Entries, c.want, c.what);
    if (c.regular) {
      EXPECT_EQ(got.Format.Encoding, c.encoding) << c.what;
    }
    // The slack of 65536 bytes leaves room for a reader that fills a buffer and checks the limit
    // only between reads.
    EXPECT_LE(requested, kSummaryReadLimit + 65536) << c.what;
  }
}

TEST_F(SummaryFileTest, DefaultTextIsTakenAsItIs) {
  Write("\r\n");
  // The default is already UTF-8. If it went through the code page conversion like a line of the
  // file, C3 A9 would come out as C3 83 C2 A9.
  const std::string utf8Default = "d\xC3\xA9" "faut";
  EXPECT_EQ(ReadSummaryFile(path_, utf8Default).Entries[0], utf8Default);
}

TEST_F(SummaryFileTest, NoRegularFileIsNotFound) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  // None of these counts as an error: Found is false and Error stays 0. Opening a FIFO for reading
  // normally waits for a writer, so a reader that did so here would hang the test.
  const Case cases[] = {
      {"no file", [](const std::string&) {}},
      {"a directory of that name", [](const std::string& p) { fs::create_directory(p); }},
      {"a dangling symbolic link", [](const std::string& p) { fs::create_symlink("nowhere", p); }},
      {"a FIFO of that name", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(path_);
    c.make(path_);
    const SummaryReading got = ReadSummaryFile(path_, kDefault);
    EXPECT_FALSE(got.Found) << c.what;
    EXPECT_EQ(got.Error, 0) << c.what;
    ExpectTable(got.Entries, Expected({}), c.what);
  }
}

// A symbolic link to itself exists but cannot be opened: a real open error (ELOOP).
TEST_F(SummaryFileTest, OpenErrorGivesTheErrorNumber) {
  // The target is relative to the link's own directory, so the link names itself. Found is true
  // although nothing could be read, which sets this case apart from a missing file.
  fs::create_symlink("Sommaire.txt", path_);
  const SummaryReading got = ReadSummaryFile(path_, kDefault);
  EXPECT_TRUE(got.Found);
  EXPECT_EQ(got.Error, ELOOP);
  ExpectTable(got.Entries, Expected({}), "after the open error");
}

TEST_F(SummaryFileTest, FileWithoutReadPermissionGivesEacces) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files of any mode";
  Write("01 one\r\n");
  // TearDown can still delete the file, as that depends on the rights of the directory and not on
  // those of the file.
  fs::permissions(path_, fs::perms::none);
  const SummaryReading got = ReadSummaryFile(path_, kDefault);
  EXPECT_EQ(got.Error, EACCES);
  ExpectTable(got.Entries, Expected({}), "without read permission");
}

// The kernel's view of our own memory is a regular file whose first read fails (address 0 is
// not mapped): a real read error, with the table already emptied.
TEST(SummaryFile, ReadErrorOfARealFileIsReported) {
  struct stat info {};
  // Skips where the file is absent or not a regular one, since the reader would then report it as
  // not found and never come to the read error.
  if (::stat("/proc/self/mem", &info) != 0 || !S_ISREG(info.st_mode))
    GTEST_SKIP() << "no /proc/self/mem";
  const SummaryReading got = ReadSummaryFile("/proc/self/mem", kDefault);
  EXPECT_EQ(got.Error, EIO);
  ExpectTable(got.Entries, Expected({}), "after the read error");
}

// A device that fails part-way: the lines finished before the failure keep their values.
TEST_F(SummaryFileTest, ReadErrorPartWayKeepsTheCompletedEntries) {
  const std::string bytes = "01 caf\xE9\r\n02 two\r\n03 thr";
  Write(bytes + "ee\r\n04 four\r\n");
  size_t delivered = 0;
  int seenFd = -1;
  auto failing = [&](int fd, void* buffer, size_t count) -> ssize_t {
    seenFd = fd;
    if (delivered == bytes.size()) {
      errno = EIO;
      return -1;
    }
    // Small pieces capped at what is left, so that the error falls exactly after the 23 bytes:
    // reads of 5, 5, 5, 5 and 3, then EIO.
    const ssize_t n = ::read(fd, buffer, std::min({count, size_t{5}, bytes.size() - delivered}));
    if (n > 0) delivered += static_cast<size_t>(n);
    return n;
  };
  const SummaryReading got = ReadSummaryFile(path_, kDefault, failing);
  EXPECT_EQ(got.Error, EIO);
  EXPECT_EQ(got.LineCount, 2);
  ExpectTable(got.Entries, Expected({{1, "caf\xC3\xA9"}, {2, "two"}}), "after the read error");
  ASSERT_NE(seenFd, -1);
  // F_GETFD fails on a closed descriptor. The check must come before anything else opens a file,
  // which could be given the same number.
  EXPECT_EQ(::fcntl(seenFd, F_GETFD), -1) << "file left open";
}

TEST_F(SummaryFileTest, NothingAfterThe26thLineCounts) {
  const std::string first26 = Lines(26);
  Write(first26 + "L7 summary 27\r\n");
  size_t delivered = 0;
  auto failsBeyond = [&](int fd, void* buffer, size_t count) -> ssize_t {
    // Data past the CR of line 26 is never needed, not even the LF that follows it: an
    // error there costs nothing.
    if (delivered >= first26.size() - 1) {
      errno = EIO;
      return -1;
    }
    const ssize_t n = ::read(fd, buffer, count ? 1 : 0);
    if (n > 0) delivered += static_cast<size_t>(n);
    return n;
  };
  const SummaryReading got = ReadSummaryFile(path_, kDefault, failsBeyond);
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(got.Error, 0);
  ExpectTable(got.Entries, Expected(Summaries(26)), "26 lines");
}

// Bytes that stop at the read limit: a character cut there is dropped, not replaced, and not
// held against UTF-8; the same bytes as a whole file are judged as they are.
TEST(ParseSummaries, TheReadLimitCutsNoCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    bool cut;
    TextEncoding encoding;
    std::string entry2;
  };
  // The cut rows and their whole twins hold the same bytes, and only the flag differs. Whole, E2
  // 82 at the end is not valid UTF-8, so the file is taken as code page 1252 and the two bytes
  // become â and a low quotation mark, C3 A2 and E2 80 9A.
  const Case cases[] = {
      {"UTF-8 cut in a character", "01 \xC3\xA9\n02 ab\xE2\x82", true, TextEncoding::Utf8, "ab"},
      {"the same bytes, whole", "01 \xC3\xA9\n02 ab\xE2\x82", false, TextEncoding::Cp1252,
       "ab\xC3\xA2\xE2\x80\x9A"},
      {"UTF-16 cut in a surrogate pair", Utf16(u"01 x\n02 ab" + kLoneHigh, false), true,
       TextEncoding::Utf16LeBom, "ab"},
      {"the same bytes, whole", Utf16(u"01 x\n02 ab" + kLoneHigh, false), false,
       TextEncoding::Utf16LeBom, "ab\xEF\xBF\xBD"},
      {"UTF-16 cut in a code unit", Utf16(u"01 x\n02 ab", false) + "c", true,
       TextEncoding::Utf16LeBom, "ab"},
  };
  for (const auto& c : cases) {
    const SummaryReading got = ParseSummaries(c.bytes, kDefault, c.cut);
    EXPECT_EQ(got.Format.Encoding, c.encoding) << c.what;
    EXPECT_EQ(got.Entries[1], c.entry2) << c.what;
  }
}

// What --check reports beside the entries: every line of the file, and what each entry skips.
TEST(ParseSummaries, CountsEveryLineAndKeepsTheSkippedCharacters) {
  // 30 lines stand before Ctrl-Z: LineCount stops at the 26 that fill entries, FileLineCount goes
  // on to 30, and the text after Ctrl-Z counts for neither.
  const SummaryReading got =
      ParseSummaries(Lines(30) + "\x1A" "31 after Ctrl-Z\r\n", kDefault);
  EXPECT_EQ(got.LineCount, 26);
  EXPECT_EQ(got.FileLineCount, 30);
  EXPECT_EQ(got.Prefixes[0], "L1 ");
  EXPECT_EQ(got.Prefixes[25], "L6 ");

  // Prefixes are stored as UTF-8 whatever the file's encoding. A line shorter than three
  // characters gives all it has, "b" here, and the last line counts without a line end.
  const SummaryReading utf16 = ParseSummaries(Utf16(u"\u00E9t\u00E9\r\n\r\nb", true), kDefault);
  EXPECT_EQ(utf16.FileLineCount, 3);
  EXPECT_EQ(utf16.Prefixes[0], "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(utf16.Prefixes[1], "");
  EXPECT_EQ(utf16.Prefixes[2], "b");
}

TEST(Cp1252ToUtf8, MapsTheCodePage) {
  // The five bytes that the code page leaves undefined keep their number as control characters: 81
  // becomes U+0081, written C2 81. The row with a zero byte gives its length, since a plain
  // literal would end at the zero.
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\xE9", "\xC3\xA9"},          // é
      {"\x92", "\xE2\x80\x99"},      // right single quotation mark
      {"\x80", "\xE2\x82\xAC"},      // euro sign
      {"\x9F", "\xC5\xB8"},          // Y with diaeresis
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes
      {"a\x81" "b\xE9" "c", "a\xC2\x81" "b\xC3\xA9" "c"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Cp1252ToUtf8(in), out);
}

// The 2000 bytes grow to 5000, half of them giving two bytes and half three. Room for twice the
// input, 4000 bytes, would be too little, and a conversion that stopped early or lost a byte would
// show.
TEST(Cp1252ToUtf8, LongTextIsConvertedWhole) {
  std::string in, out;
  for (int i = 0; i < 2000; ++i) {
    in += i % 2 ? "\x80" : "\x8D";
    out += i % 2 ? "\xE2\x82\xAC" : "\xC2\x8D";
  }
  EXPECT_EQ(Cp1252ToUtf8(in), out);
}

}  // namespace
}  // namespace core
