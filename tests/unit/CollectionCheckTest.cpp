// `quillore --check`: one row for each kind of file a letter can find, and the summary file.
#include "app/CollectionCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class CollectionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("quillore-check-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& bytes, bool executable) {
    std::ofstream(name, std::ios::binary) << bytes;
    if (executable) fs::permissions(name, fs::perms::owner_all);
  }

  // The check's output, and its rows by file name.
  std::pair<bool, std::map<std::string, std::string>> Check(const OpenerQuery& opener) {
    std::ostringstream out;
    const bool starts = RunCollectionCheck(out, opener);
    output_ = out.str();
    std::map<std::string, std::string> rows;
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > 7 && line.compare(1, 6, ".exe  ") == 0) rows[line.substr(0, 5)] = line;
    }
    return {starts, rows};
  }

  fs::path before_, dir_;
  std::string output_;
};

TEST_F(CollectionCheckTest, OneRowPerLetterForEachKindOfFile) {
  // Lines of a..h, in UTF-8 with LF ends: e's line has a control character, f's is short.
  Write("Sommaire.txt",
        "a: Anthologie\nb: Bestiaire\nc: Contes d\xc3\xa9j\xc3\xa0 lus\nd: Dix\ne: \x1b[31mrouge\n"
        "f:\ng: Gazette\nh: Haïkus\n",
        false);
  fs::copy_file("/bin/true", "a.exe");
  Write("c.exe", "#!/bin/sh\necho hi\n", true);
  fs::create_directory("d.exe");
  Write("e.exe", "echo no interpreter line\n", true);
  Write("f.exe", "#!/nonexistent/sh\n", true);
  Write("g.exe", "plain text\n", false);
  Write("h.exe", "MZ\x90", false);
  Write("i.exe", "plain text\n", false);
  ASSERT_EQ(mkfifo("j.exe", 0644), 0);
  const auto opener = [](const std::string& path) {
    sys::OpenerInfo info;
    info.Installed = path != "i.exe";  // i stands for a machine without xdg-open
    info.Known = true;
    info.MimeType = path == "g.exe" ? "text/plain" : "application/x-msdownload";
    info.Handler = path == "g.exe" ? "editor.desktop" : "";
    return info;
  };
  const auto [starts, rows] = Check(opener);
  EXPECT_TRUE(starts);
  ASSERT_EQ(rows.size(), 26u) << output_;
  const std::map<std::string, std::string> expected = {
      {"a.exe", "a.exe  starts   program (ELF); summary: \"Anthologie\""},
      {"b.exe", "b.exe  nothing  missing; summary: \"Bestiaire\""},
      {"c.exe", "c.exe  starts   script (#!/bin/sh); summary: \"Contes déjà lus\""},
      {"d.exe", "d.exe  nothing  a directory; summary: \"Dix\""},
      {"e.exe", "e.exe  nothing  executable, but neither an ELF program nor a #! script: it "
                "will not start; summary: \"?[31mrouge\""},
      {"f.exe", "f.exe  nothing  script whose interpreter /nonexistent/sh cannot be run; "
                "summary: the default text"},
      {"g.exe", "g.exe  starts   not executable: handed to xdg-open, text/plain opens with "
                "editor.desktop; summary: \"Gazette\""},
      {"h.exe", "h.exe  nothing  not executable: handed to xdg-open, which has no application "
                "for application/x-msdownload; summary: \"Haïkus\""},
      {"i.exe", "i.exe  nothing  not executable, and there is no xdg-open to open it; summary: "
                "none"},
      {"j.exe", "j.exe  nothing  not a regular file; summary: none"},
      {"z.exe", "z.exe  nothing  missing; summary: none"},
  };
  for (const auto& [name, row] : expected) EXPECT_EQ(rows.at(name), row);
  EXPECT_NE(output_.find("Sommaire.txt: UTF-8, LF line ends, 8 lines\n"), std::string::npos)
      << output_;
  EXPECT_NE(output_.find("\n3 of 26 letters start something.\n"), std::string::npos) << output_;
}

TEST_F(CollectionCheckTest, SummaryFileFormatsAndNothingThatStarts) {
  const auto noOpener = [](const std::string&) { return sys::OpenerInfo{}; };
  struct Case {
    const char* what;
    std::string bytes;  // nullptr-like: "-" for no file
    const char* header;
  } cases[] = {
      {"none", "-", "Sommaire.txt: none: every letter shows an empty status line\n"},
      {"code page 1252, CR LF", "a: \xe9t\xe9\r\nb: deux\r\n",
       "Sommaire.txt: code page 1252, CR LF line ends, 2 lines\n"},
      {"UTF-8 with a mark, CR", "\xef\xbb\xbf" "a: un\rb: deux\rc: trois",
       "Sommaire.txt: UTF-8 with a byte-order mark, CR line ends, 3 lines\n"},
      {"mixed ends", "a: un\r\nb: deux\n", "Sommaire.txt: code page 1252, mixed line ends, 2 lines\n"},
      {"one line without an end", "a: seul", "Sommaire.txt: code page 1252, no line end, 1 line\n"},
  };
  Write("g.exe", "text\n", false);
  for (const Case& c : cases) {
    fs::remove("Sommaire.txt");
    if (c.bytes != "-") Write("Sommaire.txt", c.bytes, false);
    const auto [starts, rows] = Check(noOpener);
    EXPECT_FALSE(starts) << c.what;
    EXPECT_NE(output_.find(c.header), std::string::npos) << c.what << ":\n" << output_;
    EXPECT_NE(output_.find("\n0 of 26 letters start something.\n"), std::string::npos);
  }
  EXPECT_EQ(Check(noOpener).second.at("a.exe"), "a.exe  nothing  missing; summary: \"seul\"");
  fs::remove("Sommaire.txt");
  fs::create_directory("Sommaire.txt");
  Check(noOpener);
  EXPECT_NE(output_.find("Sommaire.txt: not a regular file, not read\n"), std::string::npos);
}

}  // namespace
