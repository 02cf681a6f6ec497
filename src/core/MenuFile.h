#pragma once
// quillore.ini, the collection's own look and words: a file in the Desktop Entry syntax
// ([Group] headers, Key=Value lines, # comments, the escapes \s \n \t \r \\ and localised
// keys Key[fr]) whose one group, [Menu], replaces the menu's pictures and texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The collection file's name, found ignoring case like the collection's other files.
inline constexpr const char* kMenuFileName = "quillore.ini";
// Only this much of the file is read.
inline constexpr size_t kMenuFileReadLimit = size_t{1} << 20;

// What a key's value must be.
enum class MenuValueKind {
  Picture,   // a file relative to the collection, not empty, one line
  OneLine,   // a text without line breaks
  TwoLines,  // a text of at most two lines (one \n)
  Boolean,   // true or false
};

struct MenuKeyRule {
  const char* Name;
  MenuValueKind Kind;
};

// The keys of [Menu]; a new key is one more row (and what applies it).
inline constexpr MenuKeyRule kMenuKeys[] = {
    {"Title", MenuValueKind::Picture},    {"Wheel", MenuValueKind::Picture},
    {"Tagline", MenuValueKind::TwoLines}, {"Credit", MenuValueKind::TwoLines},
    {"About", MenuValueKind::OneLine},    {"Status", MenuValueKind::OneLine},
    {"Name", MenuValueKind::OneLine},     {"Kiosk", MenuValueKind::Boolean},
};

// A key's chosen value, unescaped, in UTF-8, with the line it came from and the locale of the
// variant chosen ("" for the plain key).
struct MenuValue {
  std::string Key;
  std::string Value;
  int Line = 0;
  std::string Locale;
};

// Something wrong in the file: its line (0 for the file as a whole), the key it concerns (may
// be empty) and what is wrong, in English.
struct MenuProblem {
  int Line = 0;
  std::string Key;
  std::string What;
};

struct MenuFile {
  std::vector<MenuValue> Values;  // in the order of kMenuKeys, only the keys found
  std::vector<MenuProblem> Problems;
  std::string Encoding;  // how the bytes were read, e.g. "UTF-8"

  // The value of `key`, or nullptr when the file does not give it (or gives a bad one).
  const MenuValue* Find(std::string_view key) const;
};

// Reads the file's bytes. `locale` is the menu's language as lang[_COUNTRY][@MODIFIER]
// ("fr", "en_GB"); a localised key Key[xx] serves by the Desktop Entry rules: Key[lang_COUNTRY@
// MODIFIER], then Key[lang_COUNTRY], Key[lang@MODIFIER], Key[lang], then the plain Key. A bad
// value of the chosen variant is a problem, and the key keeps the menu's built-in.
MenuFile ParseMenuFile(std::string_view bytes, std::string_view locale);

// What is wrong with an unescaped value of this kind, or nothing.
std::optional<std::string> CheckMenuValue(MenuValueKind kind, const std::string& value);

// Turns the escapes of a value into their characters; false at an unknown escape or a
// backslash that ends the value.
bool UnescapeMenuValue(std::string_view raw, std::string& value);

// The opposite: a value written so that ParseMenuFile reads it back unchanged.
std::string EscapeMenuValue(std::string_view value);

}  // namespace core
