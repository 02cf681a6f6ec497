// The font configuration made current at start-up: the menu's own, of its font files alone,
// or the system's where one of them is missing. Each test runs in a process of its own.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "sys/FontConfiguration.h"

namespace {

std::set<std::string> CurrentFontFiles() {
  std::set<std::string> files;
  FcPattern* any = FcPatternCreate();
  FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, any, file);
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &name) == FcResultMatch) {
      files.insert(reinterpret_cast<const char*>(name));
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(file);
  FcPatternDestroy(any);
  return files;
}

bool ReadsSystemFiles() {
  FcStrList* read = FcConfigGetConfigFiles(nullptr);
  const bool some = read != nullptr && FcStrListNext(read) != nullptr;
  if (read != nullptr) FcStrListDone(read);
  return some;
}

}  // namespace

TEST(FontConfiguration, TheMenuFontsAloneWhereTheyAreInstalled) {
  for (const std::string& file : sys::MenuFontFiles()) {
    if (access(file.c_str(), R_OK) != 0) GTEST_SKIP() << file << " is not installed";
  }
  sys::FontConfigurationLoader loader;
  ASSERT_TRUE(loader.Wait());
  const std::set<std::string> expected(sys::MenuFontFiles().begin(), sys::MenuFontFiles().end());
  EXPECT_EQ(CurrentFontFiles(), expected);
  EXPECT_FALSE(ReadsSystemFiles());
  // Any family asked for is drawn in one of them.
  FcPattern* asked = FcNameParse(reinterpret_cast<const FcChar8*>("Sans Serif"));
  FcConfigSubstitute(nullptr, asked, FcMatchPattern);
  FcDefaultSubstitute(asked);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, asked, &result);
  ASSERT_NE(found, nullptr);
  FcChar8* file = nullptr;
  ASSERT_EQ(FcPatternGetString(found, FC_FILE, 0, &file), FcResultMatch);
  EXPECT_EQ(expected.count(reinterpret_cast<const char*>(file)), 1u);
  FcPatternDestroy(found);
  FcPatternDestroy(asked);
}

TEST(FontConfiguration, TheSystemsWhereAFileIsMissing) {
  std::vector<std::string> files = sys::MenuFontFiles();
  files.push_back("/nonexistent/quillore-test-font.ttf");
  sys::FontConfigurationLoader loader(files);
  EXPECT_FALSE(loader.Wait());
  EXPECT_TRUE(ReadsSystemFiles());
}
