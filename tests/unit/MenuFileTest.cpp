/*
 * Feeds whole menu files as byte strings to ParseMenuFile with a locale, and compares the values
 * and problems that come out with tables of expected ones. ValuesOf and ProblemsOf first flatten a
 * reading into plain containers that compare in one step. The checks on single values, on escaping
 * and on the choice of language call their functions directly. No test touches the disk or the
 * real environment, so a case depends on nothing but its own row.
 */
#include "core/MenuFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/MenuLanguage.h"

namespace core {
namespace {

// Key -> value of what the file gives, for comparing whole readings at once.
std::map<std::string, std::string> ValuesOf(const MenuFile& file) {
  // Should a reading hold a key twice, the later value would win here, so the repeated-key row,
  // which expects "Premier", also catches a parser that stores both.
  std::map<std::string, std::string> out;
  for (const MenuValue& v : file.Values) out[v.Key] = v.Value;
  return out;
}

// "line:key" of each problem.
std::vector<std::string> ProblemsOf(const MenuFile& file) {
  // The order is kept, so the expected lists also fix that problems come in the order of their
  // lines.
  std::vector<std::string> out;
  for (const MenuProblem& p : file.Problems) out.push_back(std::to_string(p.Line) + ":" + p.Key);
  return out;
}

// A text as UTF-16 bytes with the byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  // The mark passes through the same split as the text: U+FEFF comes out as FE FF for big-endian
  // and as FF FE for little-endian.
  for (const char16_t unit : std::u16string(u"\ufeff") + std::u16string(text)) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

struct ReadCase {
  const char* What;
  std::string Bytes;
  std::map<std::string, std::string> Values;
  std::vector<std::string> Problems;
};

TEST(MenuFileTest, ReadsGroupsCommentsEscapesAndBadLines) {
  const std::vector<ReadCase> cases = {
      {"every key, blanks around '=' and leading blanks dropped",
       "[Menu]\nTitle = titre.png\n  Wheel=roue.bmp\nTagline=un\\ndeux\nCredit=par nous\n"
       "About=nous, 1 rue du Port\nStatus=www.example.org\nName=Les Contes\nKiosk=true\n",
       {{"Title", "titre.png"}, {"Wheel", "roue.bmp"}, {"Tagline", "un\ndeux"},
        {"Credit", "par nous"}, {"About", "nous, 1 rue du Port"}, {"Status", "www.example.org"},
        {"Name", "Les Contes"}, {"Kiosk", "true"}},
       {}},
      {"comments and blank lines, CR LF and CR line ends",
       "# the club's menu\r\n\r\n[Menu]\r# the name\rName=Club\r\n   # indented comment\n",
       {{"Name", "Club"}},
       {}},
      {"the escapes, a Windows path's \\t and a blank kept by \\s",
       "[Menu]\nStatus=\\sa\\tb\\\\c\\r\\s\nTitle=C:\\titres\\\\t.png\n",
       {{"Status", " a\tb\\c\r "}, {"Title", "C:\titres\\t.png"}},
       {}},
      {"an unknown escape and a lone backslash keep the built-in",
       "[Menu]\nStatus=50\\%\nAbout=fin\\\nName=ok\n",
       {{"Name", "ok"}},
       {"2:Status", "3:About"}},
      {"only [Menu] is read: other groups and a second [Menu] are reported, their keys not read",
       "[Desktop Entry]\nName=Autre\n[Menu]\nName=Un\n[Menu]\nName=Deux\n",
       {{"Name", "Un"}},
       {"1:", "5:"}},
      {"a key before any group, an unknown key, a repeated key (the first stands)",
       "Name=Avant\n[Menu]\nColour=red\nName=Premier\nName=Second\nVolume[fr]=true\n",
       {{"Name", "Premier"}},
       {"1:Name", "3:Colour", "5:Name", "6:Volume"}},
      {"lines that are not Key=Value, bad headers, bad key names and locales",
       "[Menu]\njust words\n[Menu\n[]\nTit le=x\n=x\nName[=x\nName[]=x\nName[f r]=x\nName=ok\n",
       {},
       {"2:", "3:", "4:", "5:Tit le", "6:", "7:Name[", "8:Name[]", "9:Name[f r]"}},
      {"values of the wrong shape: an empty picture, three tagline lines, an About of two",
       "[Menu]\nTitle=\nWheel= \nTagline=a\\nb\\nc\nCredit=a\\nb\nAbout=a\\nb\nStatus=\n",
       {{"Credit", "a\nb"}, {"Status", ""}},
       {"2:Title", "3:Wheel", "4:Tagline", "6:About"}},
      {"Kiosk is true or false as the syntax writes them: not True, not 1",
       "[Menu]\nKiosk=True\n",
       {},
       {"2:Kiosk"}},
      {"Kiosk=false stands as false",
       "[Menu]\nKiosk=false\n",
       {{"Kiosk", "false"}},
       {}},
      {"a header with blanks around it, the last line without a line end",
       "  [Menu]  \nName=x",
       {{"Name", "x"}},
       {}},
  };
  for (const ReadCase& c : cases) {
    const MenuFile file = ParseMenuFile(c.Bytes, "fr");
    EXPECT_EQ(ValuesOf(file), c.Values) << c.What;
    EXPECT_EQ(ProblemsOf(file), c.Problems) << c.What;
  }
}

TEST(MenuFileTest, AValueKnowsItsLineAndEveryProblemSaysWhat) {
  const MenuFile file = ParseMenuFile("[Menu]\n\nName=x\nAbout=\\q\n", "fr");
  ASSERT_NE(file.Find("Name"), nullptr);
  EXPECT_EQ(file.Find("Name")->Line, 3);
  EXPECT_EQ(file.Find("About"), nullptr);
  EXPECT_EQ(file.Find("Title"), nullptr);
  ASSERT_EQ(file.Problems.size(), 1u);
  EXPECT_NE(file.Problems[0].What.find("escape"), std::string::npos);
}

TEST(MenuFileTest, LocalisedKeysFollowTheDesktopEntryOrder) {
  // fr_BE@rare finds neither its full form nor fr_BE, so it takes fr@rare; fr_CH@other goes on
  // down to fr. The codeset counts on neither side: Name[en_GB.UTF-8] serves the locale en_GB, and
  // the locale en_GB.UTF-8 finds it too.
  const std::string all =
      "[Menu]\nName=plain\nName[fr]=fr\nName[fr_CA]=fr_CA\nName[fr@rare]=fr@rare\n"
      "Name[fr_CA@rare]=fr_CA@rare\nName[en]=en\nName[en_GB.UTF-8]=en_GB\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"fr", "fr"},           {"fr_FR", "fr"},       {"fr_CA", "fr_CA"},
      {"fr_CA@rare", "fr_CA@rare"}, {"fr_BE@rare", "fr@rare"}, {"fr@rare", "fr@rare"},
      {"fr_CH@other", "fr"},  {"en_GB", "en_GB"},    {"en_US", "en"},
      {"en_GB.UTF-8", "en_GB"}, {"de", "plain"},     {"", "plain"},
  };
  for (const auto& [locale, want] : cases) {
    const MenuFile file = ParseMenuFile(all, locale);
    ASSERT_NE(file.Find("Name"), nullptr) << locale;
    EXPECT_EQ(file.Find("Name")->Value, want) << locale;
    // The seven Name lines are not repeats of each other, since their locales differ.
    EXPECT_TRUE(file.Problems.empty()) << locale;
  }
  // Without the plain key a locale with no variant gets the built-in.
  EXPECT_EQ(ParseMenuFile("[Menu]\nName[en]=en\n", "fr").Find("Name"), nullptr);
  // A bad chosen variant keeps the built-in rather than falling back; every bad one is told.
  const MenuFile bad = ParseMenuFile("[Menu]\nAbout=ok\nAbout[fr]=a\\nb\nAbout[de]=\\x\n", "fr");
  // About may hold one line, so the value of About[fr], "a" and "b" on two lines, is refused, and
  // About=ok is not used in its place.
  EXPECT_EQ(bad.Find("About"), nullptr);
  EXPECT_EQ(ProblemsOf(bad), (std::vector<std::string>{"3:About[fr]", "4:About[de]"}));
}

TEST(MenuFileTest, EncodingsAsForTheSummaryFile) {
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Encoding;
  };
  // The rows spell the same name in different bytes, so one expected value serves them: é is E9 in
  // code page 1252, C3 A9 in UTF-8 and the unit 00E9 in UTF-16.
  const std::vector<Case> cases = {
      {"code page 1252", "[Menu]\nName=Caf\xe9 \x80\n", "code page 1252"},
      {"UTF-8", "[Menu]\nName=Caf\xc3\xa9 \xe2\x82\xac\n", "UTF-8"},
      {"UTF-8 with its mark", "\xef\xbb\xbf[Menu]\nName=Caf\xc3\xa9 \xe2\x82\xac\n",
       "UTF-8 with a byte-order mark"},
      {"UTF-16 little-endian with its mark, CR LF",
       Utf16(u"[Menu]\r\nName=Caf\u00e9 \u20ac\n", false),
       "UTF-16 little-endian with a byte-order mark"},
      {"UTF-16 big-endian with its mark", Utf16(u"[Menu]\nName=Caf\u00e9 \u20ac", true),
       "UTF-16 big-endian with a byte-order mark"},
  };
  for (const Case& c : cases) {
    const MenuFile file = ParseMenuFile(c.Bytes, "fr");
    EXPECT_EQ(file.Encoding, c.Encoding) << c.What;
    ASSERT_NE(file.Find("Name"), nullptr) << c.What;
    EXPECT_EQ(file.Find("Name")->Value, "Caf\xc3\xa9 \xe2\x82\xac") << c.What;
  }
}

TEST(MenuFileTest, EachKindOfValue) {
  struct Case {
    MenuValueKind Kind;
    std::string Value;
    bool Good;
  };
  // Values are given as they stand after unescaping, with real line breaks. In "a\nb\n" the last
  // break opens a third, empty line, one more than TwoLines allows.
  const std::vector<Case> cases = {
      {MenuValueKind::Picture, "a.png", true},   {MenuValueKind::Picture, "", false},
      {MenuValueKind::Picture, "a\nb", false},   {MenuValueKind::OneLine, "", true},
      {MenuValueKind::OneLine, "a\nb", false},   {MenuValueKind::TwoLines, "a\nb", true},
      {MenuValueKind::TwoLines, "a\nb\n", false}, {MenuValueKind::Boolean, "true", true},
      {MenuValueKind::Boolean, "false", true},   {MenuValueKind::Boolean, "True", false},
      {MenuValueKind::Boolean, "1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!CheckMenuValue(c.Kind, c.Value).has_value(), c.Good)
        << static_cast<int>(c.Kind) << " " << c.Value;
  }
}

// Each value goes back by two roads: UnescapeMenuValue alone, then a whole file, where an
// unescaped leading or trailing blank would be dropped and a raw CR would end the line. Tagline
// carries the values because it accepts both an empty text and a line break.
TEST(MenuFileTest, EscapingReadsBack) {
  for (const std::string value : {"", " lead", "trail ", "a\\b", "two\nlines", "tab\there",
                                  " ", "\\n is not a break", "x\r"}) {
    std::string back;
    ASSERT_TRUE(UnescapeMenuValue(EscapeMenuValue(value), back)) << value;
    EXPECT_EQ(back, value);
    const MenuFile file = ParseMenuFile("[Menu]\nTagline=" + EscapeMenuValue(value) + "\n", "fr");
    ASSERT_NE(file.Find("Tagline"), nullptr) << value;
    EXPECT_EQ(file.Find("Tagline")->Value, value);
  }
}

TEST(MenuLanguageTest, FromTheLocaleVariablesAsGettextReadsThem) {
  struct Case {
    std::map<std::string, std::string> Env;
    MenuWords Words;
    const char* Locale;
  };
  // LC_ALL comes before LC_MESSAGES and that before LANG, and an empty variable counts as unset.
  // LANGUAGE overrides them unless the locale is C. Its first entry decides: es:fr gives English
  // words and the locale "en", though French is next in the list. From fr_BE.ISO-8859-15@euro the
  // codeset goes and the modifier stays.
  const std::vector<Case> cases = {
      {{}, MenuWords::French, "fr"},
      {{{"LANG", "C"}}, MenuWords::French, "fr"},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en_GB"}}, MenuWords::French, "fr"},
      {{{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, MenuWords::French, "fr"},
      {{{"LANG", "fr_FR.UTF-8"}}, MenuWords::French, "fr_FR"},
      {{{"LANG", "fr_BE.ISO-8859-15@euro"}}, MenuWords::French, "fr_BE@euro"},
      {{{"LANG", "en_US.UTF-8"}}, MenuWords::English, "en_US"},
      {{{"LANG", "en_GB.UTF-8"}}, MenuWords::English, "en_GB"},
      {{{"LANG", "de_DE.UTF-8"}}, MenuWords::English, "en"},
      {{{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, MenuWords::English, "en_GB"},
      {{{"LC_ALL", "fr_CA.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, MenuWords::French, "fr_CA"},
      {{{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}, MenuWords::French, "fr_FR"},
      {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "en_GB:fr"}}, MenuWords::English, "en_GB"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr"}}, MenuWords::French, "fr"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "es:fr"}}, MenuWords::English, "en"},
  };
  for (const Case& c : cases) {
    // Takes the place of the process environment. A variable that is not in the row reads as an
    // empty string, the same as one set to nothing.
    const MenuLanguage got = ChooseMenuLanguage([&c](const char* name) {
      const auto it = c.Env.find(name);
      return it == c.Env.end() ? std::string() : it->second;
    });
    std::string env;
    for (const auto& [k, v] : c.Env) env += k + "=" + v + " ";
    EXPECT_EQ(got.Words, c.Words) << env;
    EXPECT_EQ(got.Locale, c.Locale) << env;
  }
}

}  // namespace
}  // namespace core
