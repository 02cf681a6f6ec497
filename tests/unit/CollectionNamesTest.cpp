/*
 * Checks how a wanted file name is matched against the entries a directory really holds. Each
 * table row builds a temporary directory of its own, asks for one name, compares the answer and
 * deletes the directory. An exact entry wins, then a single entry that differs only in ASCII case;
 * where neither exists, or two entries match, the wanted name comes back unchanged.
 */
#include "core/CollectionNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(CollectionName, ExactNameFirstThenTheOneThatMatchesIgnoringCase) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // a trailing '/' makes a directory, a leading '@' a
                                     // dangling link
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"the exact name", {"a.exe", "A.EXE"}, "a.exe", "a.exe"},
      {"upper case only", {"A.EXE", "b.exe"}, "a.exe", "A.EXE"},
      {"mixed case", {"SOMMAIRE.TXT"}, "Sommaire.txt", "SOMMAIRE.TXT"},
      {"lower case", {"sommaire.txt"}, "Sommaire.txt", "sommaire.txt"},
      {"two that match: none serves", {"A.EXE", "A.exe"}, "a.exe", "a.exe"},
      {"no match", {"b.exe", "a.exe.bak", "aexe"}, "a.exe", "a.exe"},
      {"an exact directory still is the name", {"a.exe/", "A.EXE"}, "a.exe", "a.exe"},
      {"an exact dangling link still is the name", {"@a.exe", "A.EXE"}, "a.exe", "a.exe"},
      {"a matching directory serves", {"A.EXE/"}, "a.exe", "A.EXE"},
      {"only ASCII letters fold", {"SOMMAIRE.TXT\xC3\x89"}, "Sommaire.txt\xC3\xA9",
       "Sommaire.txt\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::random_device rd;
    // A random suffix keeps test runs that share the temporary directory apart.
    const fs::path dir = fs::temp_directory_path() / ("quillore-names-" + std::to_string(rd()));
    fs::create_directories(dir);
    for (const std::string& f : c.files) {
      if (f.back() == '/') {
        fs::create_directory(dir / f.substr(0, f.size() - 1));
      } else if (f.front() == '@') {
        // The target does not exist, so a check that follows links would miss this entry, yet the
        // row expects it to count as present.
        fs::create_symlink("nowhere", dir / f.substr(1));
      } else {
        std::ofstream(dir / f) << "x";
      }
    }
    // EXPECT lets the loop go on after a mismatch, so the directory is still removed below.
    EXPECT_EQ(core::CollectionName(dir.string(), c.name), c.want) << c.what;
    fs::remove_all(dir);
  }
}

TEST(CollectionName, UnreadableOrMissingDirectoryGivesTheName) {
  EXPECT_EQ(core::CollectionName("/nonexistent-quillore-dir", "a.exe"), "a.exe");
}

}  // namespace
