/*
 * Checks that ProgramPath joins a directory and a file name with one slash, adds none after a
 * trailing one, and gives an empty path for an empty directory.
 */
#include "core/ProgramPath.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramPath, JoinsWithOneSeparator) {
  struct Case {
    const char* directory;
    const char* expected;
  } cases[] = {
      {"/", "/c.exe"},
      {"/home/ana/collection", "/home/ana/collection/c.exe"},
      {"/home/ana/collection/", "/home/ana/collection/c.exe"},
      {"/a dir/with $(touch x)\n", "/a dir/with $(touch x)\n/c.exe"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::ProgramPath(c.directory, "c.exe"), c.expected) << c.directory;
  }
}

}  // namespace
