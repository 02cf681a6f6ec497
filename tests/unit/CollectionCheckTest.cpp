// `quillore --check`: one row for each kind of file a letter can find, and the summary file.
#include "app/CollectionCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each test works in a scratch directory that is also the current directory, because the files are
// written under bare names such as a.exe. The current directory and PATH belong to the whole
// process, so SetUp saves both and TearDown puts them back.
class CollectionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    // The process id keeps test programs that run at the same time apart. Tests within one process
    // share the name, so each relies on the TearDown before it having emptied the place.
    dir_ = fs::temp_directory_path() / ("quillore-check-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "bin");
    fs::current_path(dir_);
    // PATH holds only what a test puts there: neither xdg-open nor wine to begin with.
    const char* path = std::getenv("PATH");
    // Copied at once, since the setenv below may invalidate the pointer getenv gave. An unset PATH
    // is kept as an empty string and comes back as an empty variable.
    path_ = path != nullptr ? path : "";
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    // Leaves the directory before it is deleted, so that the process is not left with a current
    // directory that no longer exists.
    fs::current_path(before_);
    fs::remove_all(dir_);
  }

  // Puts a stand-in of the named program on PATH, or takes it away.
  void OnPath(const std::string& program, bool there) {
    const fs::path file = dir_ / "bin" / program;
    if (there) {
      Write(file.string(), "#!/bin/sh\n", false);
      fs::permissions(file, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                fs::perms::group_read | fs::perms::others_read);  // for nobody too
    } else {
      fs::remove(file);
    }
  }

  // Binary mode keeps CR and LF exactly as given. The stream is a temporary that closes at the end
  // of its statement, so the bytes are in the file before its mode changes. An executable file
  // gets owner rights only; a test that needs others to reach it sets the mode itself.
  static void Write(const std::string& name, const std::string& bytes, bool executable) {
    std::ofstream(name, std::ios::binary) << bytes;
    if (executable) fs::permissions(name, fs::perms::owner_all);
  }

  // The check's output, and its rows by file name. `asUser`: run by a user who owns none of
  // the files (nobody, in a child process) when the test runs as root.
  std::pair<bool, std::map<std::string, std::string>> Check(const OpenerQuery& opener,
                                                            bool asUser = false) {
    // Both branches leave the full text in output_, which the tests search for the header, the
    // warnings and the count once this returns.
    bool starts = false;
    if (asUser && geteuid() == 0) {
      starts = CheckAsNobody(opener);
    } else {
      std::ostringstream out;
      starts = RunCollectionCheck(out, opener);
      output_ = out.str();
    }
    std::map<std::string, std::string> rows;
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);) {
      // A row is known by ".exe  " right after its letter: "a.exe  starts ..." is stored whole
      // under "a.exe". Header, warning and count lines do not have that text there and are passed
      // over.
      if (line.size() > 7 && line.compare(1, 6, ".exe  ") == 0) rows[line.substr(0, 5)] = line;
    }
    return {starts, rows};
  }

  // Dropping root cannot be undone in this process, so a child does it. The report comes back
  // through the pipe and the verdict as the exit status: 0 when something starts, 1 when nothing
  // does, 3 when the change of user failed, which fails the test.
  bool CheckAsNobody(const OpenerQuery& opener) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      // The group goes first: once setuid has given up root, the process may no longer change its
      // group.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      std::ostringstream out;
      const bool starts = RunCollectionCheck(out, opener);
      const std::string text = out.str();
      (void)!write(fds[1], text.data(), text.size());
      // _exit skips the exit handlers and stream buffers inherited from the parent, which would
      // otherwise run or be flushed a second time in the child.
      _exit(starts ? 0 : 1);
    }
    // The parent's copy of the write end must go, or read would never report the end of the data
    // and the loop below would wait for good.
    close(fds[1]);
    output_.clear();
    char buffer[4096];
    // Reads to the end before waiting for the child: a report larger than the pipe holds would
    // block the child in write, and a waitpid made first would then never return.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) output_.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the check as nobody failed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // before_ and path_ hold what TearDown restores; output_ holds the report of the latest Check
  // only, so a second Check in a test replaces the first one's text.
  fs::path before_, dir_;
  std::string path_;
  std::string output_;
};

TEST_F(CollectionCheckTest, OneRowPerLetterForEachKindOfFile) {
  // Lines of a..h, in UTF-8 with LF ends: e's line has a control character, f's is short.
  Write("Sommaire.txt",
        "a: Anthologie\nb: Bestiaire\nc: Contes d\xc3\xa9j\xc3\xa0 lus\nd: Dix\ne: \x1b[31mrouge\n"
        "f:\ng: Gazette\nh: Haïkus\n",
        false);
  // A real ELF program, named by its full path because PATH is already cut down to the test's own
  // directory. The copy keeps the execute bits.
  fs::copy_file("/bin/true", "a.exe");
  Write("c.exe", "#!/bin/sh\necho hi\n", true);
  fs::create_directory("d.exe");
  Write("e.exe", "echo no interpreter line\n", true);
  Write("f.exe", "#!/nonexistent/sh\n", true);
  Write("g.exe", "plain text\n", false);
  // Two letters of signature and one more byte are enough to be taken for a Windows program, and
  // no execute bit is needed for wine to start it.
  Write("h.exe", "MZ\x90", false);
  // An interpreter that is there but cannot run: it has no execute bit.
  Write("interpreter", "#!/bin/sh\n", false);
  // The expected row names the interpreter without " -x", so the argument must be split off before
  // the path is looked at.
  Write("i.exe", "#!" + (dir_ / "interpreter").string() + " -x\n", true);
  // A blocking open of a FIFO for reading waits for a writer, and there is none here: a check that
  // opened it that way before looking at its type would hang.
  ASSERT_EQ(mkfifo("j.exe", 0644), 0);
  OnPath("xdg-open", true);
  OnPath("wine", true);
  // Answers in place of the desktop's settings. Only g.exe has an application; the empty Handler
  // for the others is what makes e.exe a file that xdg-open cannot open.
  const auto opener = [](const std::string& path) {
    sys::OpenerInfo info;
    info.Installed = true;
    info.Known = true;
    info.MimeType = path == "g.exe" ? "text/plain" : "application/x-msdownload";
    info.Handler = path == "g.exe" ? "editor.desktop" : "";
    return info;
  };
  const auto [starts, rows] = Check(opener);
  EXPECT_TRUE(starts);
  // All 26 letters get a row, though only nine of them have a file here.
  ASSERT_EQ(rows.size(), 26u) << output_;
  // The summary is what follows the first three characters of the letter's line. "f:" is too short
  // for that and gives the default text, while i, j and z lie past the eight lines and have none.
  const std::map<std::string, std::string> expected = {
      {"a.exe", "a.exe  starts   program (ELF); summary: \"Anthologie\""},
      {"b.exe", "b.exe  nothing  missing; summary: \"Bestiaire\""},
      {"c.exe", "c.exe  starts   script (#!/bin/sh); summary: \"Contes déjà lus\""},
      {"d.exe", "d.exe  nothing  a directory; summary: \"Dix\""},
      {"e.exe", "e.exe  nothing  executable in a format the system cannot run: handed to "
                "xdg-open, which has no application for application/x-msdownload; summary: "
                "\"\\x1b[31mrouge\""},
      {"f.exe", "f.exe  nothing  script whose interpreter /nonexistent/sh is not there; "
                "summary: the default text"},
      {"g.exe", "g.exe  starts   not executable: handed to xdg-open, text/plain opens with "
                "editor.desktop; summary: \"Gazette\""},
      {"h.exe", "h.exe  starts   Windows program: started by wine; summary: \"Haïkus\""},
      {"i.exe", "i.exe  nothing  script whose interpreter " + (dir_ / "interpreter").string() +
                " cannot be run; summary: none"},
      {"j.exe", "j.exe  nothing  not a regular file; summary: none"},
      {"z.exe", "z.exe  nothing  missing; summary: none"},
  };
  for (const auto& [name, row] : expected) EXPECT_EQ(rows.at(name), row);
  EXPECT_NE(output_.find("Sommaire.txt: UTF-8, LF line ends, 8 lines\n"), std::string::npos)
      << output_;
  // The four are a, c, g and h.
  EXPECT_NE(output_.find("\n4 of 26 letters start something.\n"), std::string::npos) << output_;

  // Without wine and xdg-open, the Windows program and the documents start nothing.
  OnPath("xdg-open", false);
  OnPath("wine", false);
  // The opener still answers Installed = true, so these rows show that its word alone does not
  // decide: the check must notice that the programs have gone from PATH. Only a and c still start.
  const auto [startsWithout, rowsWithout] = Check(opener);
  EXPECT_EQ(rowsWithout.at("h.exe"),
            "h.exe  nothing  Windows program, and wine is not installed; summary: \"Haïkus\"");
  EXPECT_EQ(rowsWithout.at("g.exe"), "g.exe  nothing  not executable, and there is no xdg-open "
                                     "to open it; summary: \"Gazette\"");
  EXPECT_EQ(rowsWithout.at("e.exe"),
            "e.exe  nothing  executable in a format the system cannot run, and there is no "
            "xdg-open to open it; summary: \"\\x1b[31mrouge\"");
  EXPECT_NE(output_.find("\n2 of 26 letters start something.\n"), std::string::npos) << output_;
}

// Files prepared on another system, and a summary file whose lines are not what their writer
// meant: every name the check used, every line that cannot be right, every byte it could
// not print as such.
TEST_F(CollectionCheckTest, NamesFromOtherSystemsAndWhatTheSummaryFileHolds) {
  // The byte-order mark is an ordinary first unit of the text, so the loop that splits units into
  // bytes writes it as FF FE, which marks little-endian.
  std::u16string text = u"\uFEFF";
  const char16_t* lines[] = {u"a: Atlas", u"b: B\u00E9b\u00E9", u"", u"Nuit", u"e: \u009B2J",
                             u"f: \u202Eesrever"};
  for (const char16_t* line : lines) text += std::u16string(line) + u"\r\n";
  // Six lines stand before these, so the numbers match the file's own: 7 to 26 serve g to z, and
  // 27 and 28 are left over.
  for (int k = 7; k <= 28; ++k) text += u"-: ligne\r\n";
  text.pop_back();  // the last line ends with a lone CR, past the lines that count
  std::string bytes;
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  Write("SOMMAIRE.TXT", bytes, false);
  // Three cases of name matching, which need a file system that tells case apart: a has only
  // another spelling, b has its exact name beside another spelling and the exact one wins, c has
  // two other spellings and no exact name.
  fs::copy_file("/bin/true", "A.EXE");
  Write("b.exe", "#!/bin/sh\n", true);
  Write("B.EXE", "text\n", false);
  Write("C.exe", "#!/bin/sh\n", true);
  Write("c.EXE", "#!/bin/sh\n", true);
  Write("d.exe", "#!/bin/sh -e\x1b]0;title\x07\n", true);
  const auto noOpener = [](const std::string&) { return sys::OpenerInfo{}; };
  const auto [starts, rows] = Check(noOpener);
  EXPECT_TRUE(starts);
  EXPECT_EQ(rows.at("a.exe"), "a.exe  starts   program (ELF), found as A.EXE; summary: \"Atlas\"");
  EXPECT_EQ(rows.at("b.exe"), "b.exe  starts   script (#!/bin/sh); summary: \"B\u00e9b\u00e9\"");
  EXPECT_EQ(rows.at("c.exe"), "c.exe  nothing  missing; summary: the default text")
      << "two names match c.exe: neither serves";
  // The control bytes of the interpreter line appear as escapes, so the report cannot drive the
  // terminal. "Nuit" loses its first three characters like any other line, which leaves "t".
  EXPECT_EQ(rows.at("d.exe"),
            "d.exe  starts   script (#!/bin/sh -e\\x1b]0;title\\x07); summary: \"t\"");
  // U+009B is a control character too, though it lies above ASCII; it is shown as its two UTF-8
  // bytes, C2 9B.
  EXPECT_EQ(rows.at("e.exe"), "e.exe  nothing  missing; summary: \"\\xc2\\x9b2J\"");
  EXPECT_EQ(rows.at("f.exe"), "f.exe  nothing  missing; summary: \"\\u202eesrever\"");
  EXPECT_EQ(rows.at("z.exe"), "z.exe  nothing  missing; summary: \"ligne\"");
  std::string want =
      "Sommaire.txt: found as SOMMAIRE.TXT; UTF-16 little-endian with a byte-order mark, "
      "CR LF line ends, 28 lines (the first 26 give summaries)\n"
      "  warning: line 3 (c) is empty: c shows the default text, and the lines after it go to "
      "the letters after c\n"
      "  warning: line 4 (d) starts with \"Nui\", not its letter: its first three characters "
      "are skipped all the same\n"
      "  warning: line 6 (f) starts with \"f: \", not its letter";
  EXPECT_EQ(output_.find(want), std::string::npos) << "f's line starts with its letter";
  want.erase(want.find("  warning: line 6"));
  EXPECT_NE(output_.find(want), std::string::npos) << output_;
  for (int k = 7; k <= 26; ++k) {
    EXPECT_NE(output_.find("  warning: line " + std::to_string(k) + " ("), std::string::npos)
        << "line " << k << " starts with -, not its letter";
  }
  EXPECT_NE(output_.find("  warning: line 27 is past the 26th: ignored\n"
                         "  warning: line 28 is past the 26th: ignored\n\n"),
            std::string::npos)
      << output_;
}

// Execute and read permission as the user who runs the check (not root, who may read all):
// what the press would do with each.
TEST_F(CollectionCheckTest, PermissionsAreJudgedAsTheUserWhoRuns) {
  fs::copy_file("/bin/true", "a.exe");
  // Set after the copy, because the mode takes away reading and writing even from the owner. That
  // leaves a file which can be run but whose first bytes cannot be examined.
  fs::permissions("a.exe", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  Write("b.exe", "#!/bin/sh\n", false);
  fs::permissions("b.exe", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  Write("c.exe", "text\n", false);
  fs::permissions("c.exe", fs::perms::none);
  Write("d.exe", "#!/bin/sh\n", false);
  fs::permissions("d.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const auto opener = [](const std::string&) {
    return sys::OpenerInfo{true, true, "text/plain", "editor.desktop"};
  };
  OnPath("xdg-open", true);
  const auto [starts, rows] = Check(opener, true);
  // Shared by a program and a script: without reading them the check cannot tell which is which,
  // so both rows must carry the same wording.
  const std::string unreadable =
      "starts   executable but not readable by you: a press runs it if it is a program (ELF); "
      "were it a script, its interpreter could not read it; summary: none";
  EXPECT_EQ(rows.at("a.exe"), "a.exe  " + unreadable);
  EXPECT_EQ(rows.at("b.exe"), "b.exe  " + unreadable);
  EXPECT_EQ(rows.at("c.exe"), "c.exe  nothing  neither executable nor readable by you: handed to "
                              "xdg-open, whose application cannot read it; summary: none");
  // Run without root, the check is made by the owner of d.exe, who may execute it, so this row
  // holds only for the child that became nobody.
  if (geteuid() == 0) {  // nobody may read d.exe but not run it
    EXPECT_EQ(rows.at("d.exe"), "d.exe  starts   not executable: handed to xdg-open, text/plain "
                                "opens with editor.desktop; summary: none");
  }
}

TEST_F(CollectionCheckTest, SummaryFileFormatsAndNothingThatStarts) {
  const auto noOpener = [](const std::string&) { return sys::OpenerInfo{}; };
  // Text in plain ASCII without a mark is reported as code page 1252, as in "mixed ends". The
  // UTF-8 literal is in two pieces because the "a" after \xbf would otherwise be read as another
  // hex digit.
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
    // Removed first because the "-" case writes nothing and must find no file; removing one that
    // is not there is no error.
    fs::remove("Sommaire.txt");
    if (c.bytes != "-") Write("Sommaire.txt", c.bytes, false);
    const auto [starts, rows] = Check(noOpener);
    EXPECT_FALSE(starts) << c.what;
    EXPECT_NE(output_.find(c.header), std::string::npos) << c.what << ":\n" << output_;
    EXPECT_NE(output_.find("\n0 of 26 letters start something.\n"), std::string::npos);
  }
  // The last case's file is still in place: its single line, with no line end, must give a summary
  // all the same.
  EXPECT_EQ(Check(noOpener).second.at("a.exe"), "a.exe  nothing  missing; summary: \"seul\"");
  fs::remove("Sommaire.txt");
  fs::create_directory("Sommaire.txt");
  Check(noOpener);
  EXPECT_NE(output_.find("Sommaire.txt: not a regular file, not read\n"), std::string::npos);
}

}  // namespace
