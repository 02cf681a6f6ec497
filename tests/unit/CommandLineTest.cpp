// The command line as the program handles it before anything needs a display.
#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch tree holding an empty collection, a directory named by a lone dash and
// a plain file. Tests go through Handle, which records what HandleCommandLine printed, returned
// and asked for. The working directory belongs to the whole process and a DIR argument changes it,
// so it is saved first and put back at the end.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    // The process id keeps test processes that run at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("quillore-cli-" + std::to_string(getpid()));
    fs::create_directories(root_ / "collection");
    fs::create_directories(root_ / "-");
    std::ofstream(root_ / "file") << "not a directory\n";
  }
  void TearDown() override {
    // Leaves the tree before deleting it, since a test may end inside it and a process in a
    // deleted directory has no current path to ask for.
    fs::current_path(before_);
    fs::remove_all(root_);
  }

  struct Outcome {
    // Empty when the menu is to run, otherwise the status to exit with.
    std::optional<int> status;
    std::string out, err;
    bool probed = false;
    bool keep = false;  // the menu runs with the screen's size kept
  };
  // Runs the handler with two sinks that append to the outcome and a display probe that notes its
  // own call. An empty displayProblem stands for a display that works; a text is what the probe
  // reports as the reason it does not.
  Outcome Handle(std::vector<std::string> args, std::optional<std::string> displayProblem = {}) {
    Outcome o;
    const HandledCommandLine handled = HandleCommandLine(
        args, [&o](std::string_view t) { o.out += t; }, [&o](std::string_view t) { o.err += t; },
        [&] {
      o.probed = true;
      return displayProblem;
    });
    o.status = handled.ExitStatus;
    // KeepResolution is read only when there is no exit status, so a row that ends the program has
    // keep false whatever its options were.
    o.keep = !handled.ExitStatus && handled.Parsed.KeepResolution;
    return o;
  }

  fs::path before_, root_;
};

// An unknown option wins over a --help given before it, so the whole line is judged before help is
// printed. After -- a word that looks like an option is taken as DIR, which is why --help there
// fails as a missing directory.
TEST_F(CommandLineTest, EachOptionAndArgument) {
  const std::string dir = (root_ / "collection").string();
  const std::string usage =
      "quillore: unknown option '--bogus' (quillore --help lists the options)\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;  // nothing: the menu runs
    const char* outStart;
    std::string err;
    bool keep;
    fs::path cwd;  // where the program is afterwards; empty: where it was
  } cases[] = {
      {{}, std::nullopt, "", "", false, {}},
      {{"--help"}, 0, "Usage: quillore [OPTION]... [DIR]\n", "", false, {}},
      {{"-h", dir}, 0, "Usage: quillore", "", false, {}},
      {{"--version"}, 0, "quillore " QUILLORE_TEST_VERSION "\n", "", false, {}},
      {{"-v"}, 0, "quillore " QUILLORE_TEST_VERSION "\n", "", false, {}},
      {{"--keep-resolution"}, std::nullopt, "", "", true, {}},
      {{dir, "--keep-resolution"}, std::nullopt, "", "", true, dir},
      {{dir}, std::nullopt, "", "", false, dir},
      {{"-"}, std::nullopt, "", "", false, root_ / "-"},  // a lone dash names a directory
      {{"--", "--help"}, 2, "", "quillore: --help: No such file or directory\n", false, {}},
      {{"--bogus"}, 2, "", usage, false, {}},
      {{"--help", "--bogus"}, 2, "", usage, false, {}},
      {{"-x"}, 2, "", "quillore: unknown option '-x' (quillore --help lists the options)\n",
       false, {}},
      {{"--keep-resolution=yes"}, 2, "",
       "quillore: option '--keep-resolution' takes no value (quillore --help lists the options)\n",
       false, {}},
      {{dir, dir}, 2, "",
       "quillore: only one DIR may be given ('" + dir + "' and '" + dir +
           "') (quillore --help lists the options)\n",
       false, {}},
      {{(root_ / "file").string()}, 2, "", "quillore: " + (root_ / "file").string() +
       ": not a directory\n", false, {}},
      {{(root_ / "missing").string()}, 2, "", "quillore: " + (root_ / "missing").string() +
       ": No such file or directory\n", false, {}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += "[" + a + "]";
    // A row with a DIR leaves the process inside it, so each row starts again from the root.
    fs::current_path(root_);
    const Outcome o = Handle(c.args);
    EXPECT_EQ(o.status, c.status) << name;
    // Searching from position 0 backwards finds outStart only at the very beginning, so the help
    // rows need to give no more than the first line.
    EXPECT_EQ(o.out.rfind(c.outStart, 0), 0u) << name << ": " << o.out;
    EXPECT_EQ(o.err, c.err) << name;
    EXPECT_EQ(o.keep, c.keep) << name;
    EXPECT_EQ(fs::current_path(), c.cwd.empty() ? root_ : c.cwd) << name;
    // Only a run of the menu needs the display.
    EXPECT_EQ(o.probed, c.status == std::nullopt) << name;
  }
}

// Builds the directory level by level with relative names, because the full path is too long for
// one system call, and then passes that full path as DIR.
TEST_F(CommandLineTest, DirLongerThanThePathLimitIsEntered) {
  // 18 names of 240 bytes: more than PATH_MAX (4096) from the root.
  fs::current_path(root_);
  std::string dir = root_.string();
  for (int i = 0; i < 18; ++i) {
    // The index makes each name 241 or 242 bytes; with the slashes the 18 levels add 10 * 242 + 8
    // * 243 = 4364 bytes to the root.
    const std::string name = std::to_string(i) + std::string(240, 'x');
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
    dir += "/" + name;
  }
  // Marks the deepest directory, so that a relative lookup can later prove the process is in it.
  std::ofstream("plain") << "a file\n";
  ASSERT_GT(dir.size(), size_t(PATH_MAX));
  fs::current_path(root_);
  Outcome o = Handle({dir});
  EXPECT_EQ(o.status, std::nullopt) << o.err;
  struct stat plain {};
  ASSERT_EQ(stat("plain", &plain), 0) << "not in the deep directory";
  // A file at the end of such a path is no directory either.
  fs::current_path(root_);
  // The expected wording has a capital N, as the system words ENOTDIR, while the short path to a
  // file in the table above gets a lower-case text.
  o = Handle({dir + "/plain"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quillore: " + dir + "/plain: Not a directory\n");
}

TEST_F(CommandLineTest, NoDisplayIsOneLineAndStatus1) {
  const Outcome o = Handle({}, std::string("no X display: DISPLAY is not set"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quillore: no X display: DISPLAY is not set\n");
  EXPECT_EQ(o.out, "");
}

TEST_F(CommandLineTest, HelpListsEveryOptionAndStatus) {
  const std::string help = Handle({"--help"}).out;
  for (const char* piece : {"--keep-resolution", "--check", "--help", "--version", "Escape",
                            "Exit status:", "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "128+N"}) {
    EXPECT_NE(help.find(piece), std::string::npos) << piece;
  }
}

TEST_F(CommandLineTest, CheckNeedsNoDisplayAndTellsWhetherALetterStarts) {
  const fs::path dir = root_ / "collection";
  // The collection is still empty, so no letter starts anything and the status is 1.
  Outcome o = Handle({"--check", dir.string()});
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_FALSE(o.probed);
  EXPECT_NE(o.out.find("0 of 26 letters start something."), std::string::npos) << o.out;

  // The copy keeps the execute permission of the original, and its name gives it to the letter q.
  // One letter that starts is enough for status 0.
  fs::copy_file("/bin/true", dir / "q.exe");
  o = Handle({dir.string(), "--check"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("1 of 26 letters start something."), std::string::npos) << o.out;
}

}  // namespace
