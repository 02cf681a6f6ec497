/*
 * Reads the collection's menu file in two passes. ParseMenuFile first decodes the bytes, walks the
 * lines and collects the raw variants of the known keys, noting syntax problems as it goes. Then,
 * key by key, it picks the variant that best serves the locale, unescapes and checks the variants,
 * and keeps the chosen one if it is good. A bad line or value never stops the reading: it becomes
 * a MenuProblem, and the rest of the file still counts.
 */
#include "core/MenuFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/TextDecoding.h"

namespace core {
namespace {

std::string DecodeCollectionText(std::string_view bytes, std::string& encoding) {
  DecodedText decoded = DecodeTextFile(bytes);
  encoding = TextEncodingName(decoded.Encoding);
  // The move is needed to avoid a copy: a member of a local is not moved by a plain return.
  return std::move(decoded.Text);
}

// The result is a view into s and lives no longer than its text. Only spaces and tabs are dropped;
// a string of nothing else gives an empty view.
std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsLocaleChar(char c) { return IsKeyChar(c) || c == '_' || c == '@' || c == '.'; }

struct LocaleParts {
  std::string Lang, Country, Modifier;
};

// lang_COUNTRY.ENCODING@MODIFIER, the encoding dropped.
LocaleParts SplitLocale(std::string_view locale) {
  LocaleParts parts;
  // The modifier is taken off before the encoding, since cutting at the dot first would lose it:
  // "fr_FR.UTF-8@euro" gives fr, FR and euro.
  const size_t at = locale.find('@');
  if (at != std::string_view::npos) {
    parts.Modifier = std::string(locale.substr(at + 1));
    locale = locale.substr(0, at);
  }
  locale = locale.substr(0, locale.find('.'));
  const size_t underscore = locale.find('_');
  parts.Lang = std::string(locale.substr(0, underscore));
  if (underscore != std::string_view::npos) parts.Country = std::string(locale.substr(underscore + 1));
  return parts;
}

// The localised variants that serve `locale`, best first; the plain key ("") last.
std::vector<std::string> LocaleCandidates(std::string_view locale) {
  // For "fr_CA@x" the list is fr_CA@x, fr_CA, fr@x, fr and the plain key; for "fr" it is fr and
  // the plain key. An empty locale leaves the plain key alone.
  const LocaleParts p = SplitLocale(locale);
  std::vector<std::string> out;
  if (!p.Lang.empty()) {
    if (!p.Country.empty() && !p.Modifier.empty())
      out.push_back(p.Lang + "_" + p.Country + "@" + p.Modifier);
    if (!p.Country.empty()) out.push_back(p.Lang + "_" + p.Country);
    if (!p.Modifier.empty()) out.push_back(p.Lang + "@" + p.Modifier);
    out.push_back(p.Lang);
  }
  out.push_back("");
  return out;
}

// A key's locale as it is compared: the encoding dropped.
std::string KeyLocale(std::string_view locale) {
  // Key[fr_FR.UTF-8] and Key[fr_FR] both come out as fr_FR, so ParseMenuFile takes the second of
  // them for a repetition.
  const LocaleParts p = SplitLocale(locale);
  std::string out = p.Lang;
  if (!p.Country.empty()) out += "_" + p.Country;
  if (!p.Modifier.empty()) out += "@" + p.Modifier;
  return out;
}

// The pointer leads into kMenuKeys itself, which lets ParseMenuFile turn it into an index by
// subtraction. Names are compared with their case.
const MenuKeyRule* FindRule(std::string_view key) {
  for (const MenuKeyRule& rule : kMenuKeys) {
    if (key == rule.Name) return &rule;
  }
  return nullptr;
}

// One value line of a known key: the locale as KeyLocale writes it ("" for the plain key), the
// value with its escapes still in place, and the line number for messages.
struct Variant {
  std::string Locale;
  std::string Raw;
  int Line;
};

// Splits at LF, CR LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF is one line end; counting it as two would put the line numbers in the problems wrong.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last line end is a line too, but a file that ends with a line end gets no empty
  // line added.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}


}  // namespace

// Expects the value already unescaped: it counts real line breaks, not the two characters \n. For
// TwoLines "a\nb" has one break and passes, while two breaks are refused.
std::optional<std::string> CheckMenuValue(MenuValueKind kind, const std::string& value) {
  const auto breaks = std::count(value.begin(), value.end(), '\n');
  switch (kind) {
    case MenuValueKind::Picture:
      if (value.empty()) return "no file named";
      if (breaks > 0) return "a file name cannot hold a line break";
      break;
    case MenuValueKind::OneLine:
      if (breaks > 0) return "one line only (no \\n)";
      break;
    case MenuValueKind::TwoLines:
      if (breaks > 1) return "two lines at most (one \\n)";
      break;
    case MenuValueKind::Boolean:
      if (value != "true" && value != "false") return "true or false";
      break;
  }
  return std::nullopt;
}

const MenuValue* MenuFile::Find(std::string_view key) const {
  for (const MenuValue& value : Values) {
    if (value.Key == key) return &value;
  }
  return nullptr;
}

bool UnescapeMenuValue(std::string_view raw, std::string& value) {
  // On a false return value holds what was unescaped up to the fault, so it is of use only after
  // true.
  value.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      value += raw[i];
      continue;
    }
    if (++i == raw.size()) return false;
    switch (raw[i]) {
      case 's': value += ' '; break;
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case '\\': value += '\\'; break;
      default: return false;
    }
  }
  return true;
}

// " a b " becomes "\sa b\s": the inner blank stays as it is, because Trim touches only the ends.
std::string EscapeMenuValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Blanks around '=' are dropped, so a leading or trailing one is written as \s.
      case ' ': out += (i == 0 || i + 1 == value.size()) ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

MenuFile ParseMenuFile(std::string_view bytes, std::string_view locale) {
  MenuFile file;
  // The lines, keys and raw values below are views into this string, so it must stay alive and
  // unchanged through the loop. What outlasts the loop is copied into Variant.
  const std::string text = DecodeCollectionText(bytes, file.Encoding);
  auto problem = [&file](int line, std::string key, std::string what) {
    file.Problems.push_back({line, std::move(key), std::move(what)});
  };

  // The variants of each known key, in the order of kMenuKeys.
  std::array<std::vector<Variant>, std::size(kMenuKeys)> variants;
  enum class Where { BeforeAnyGroup, InMenu, Elsewhere } where = Where::BeforeAnyGroup;
  bool menuSeen = false;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t index = 0; index < lines.size(); ++index) {
    const int lineNo = static_cast<int>(index) + 1;
    const std::string_view line = Trim(lines[index]);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Takes off the '[' and, only when it is there, the ']'. A lone "[" or "[]" gives an empty
      // name, which is refused below.
      const std::string_view name = line.substr(1, line.size() - 1 - (line.back() == ']'));
      if (line.back() != ']' || name.empty() ||
          name.find_first_of("[]") != std::string_view::npos) {
        problem(lineNo, "", "not a group header: " + std::string(line));
        where = Where::Elsewhere;
      } else if (name == "Menu" && !menuSeen) {
        menuSeen = true;
        where = Where::InMenu;
      } else if (name == "Menu") {
        problem(lineNo, "", "a second [Menu] group: its keys are not read");
        where = Where::Elsewhere;
      } else {
        problem(lineNo, "", "unknown group [" + std::string(name) + "]: only [Menu] is read");
        where = Where::Elsewhere;
      }
      continue;
    }
    // The first '=' divides the line, so a value may hold others: "Name=a=b" gives the value
    // "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem(lineNo, "", "not a group header, a comment or a Key=Value line");
      continue;
    }
    const std::string_view left = Trim(line.substr(0, equals));
    const std::string_view raw = Trim(line.substr(equals + 1));
    std::string_view key = left;
    std::string keyLocale;
    const size_t bracket = left.find('[');
    if (bracket != std::string_view::npos) {
      key = left.substr(0, bracket);
      const std::string_view loc = left.substr(bracket + 1);
      // loc still ends with its ']', so fewer than two characters means an empty locale, as in
      // Key[]. The size is tested first because back() needs a character.
      if (loc.size() < 2 || loc.back() != ']' ||
          !std::all_of(loc.begin(), loc.end() - 1, IsLocaleChar)) {
        problem(lineNo, std::string(left), "not a key with a locale, Key[xx]");
        continue;
      }
      keyLocale = KeyLocale(loc.substr(0, loc.size() - 1));
    }
    if (key.empty() || !std::all_of(key.begin(), key.end(), IsKeyChar)) {
      problem(lineNo, std::string(left), "not a key name (letters, digits and '-')");
      continue;
    }
    // This comes after the syntax checks: a malformed line in an unread group is still reported,
    // but its well-formed keys are passed over without a word.
    if (where == Where::Elsewhere) continue;
    if (where == Where::BeforeAnyGroup) {
      problem(lineNo, std::string(key), "a key before any group: not read");
      continue;
    }
    const MenuKeyRule* rule = FindRule(key);
    if (rule == nullptr) {
      problem(lineNo, std::string(key), "unknown key");
      continue;
    }
    // FindRule's pointer less the start of the table is the key's row, which is also its place in
    // variants.
    auto& list = variants[static_cast<size_t>(rule - kMenuKeys)];
    // The first line for a key and locale wins. Keeping one variant for a locale is what makes the
    // choice below unambiguous.
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const Variant& v) { return v.Locale == keyLocale; });
    if (same != list.end()) {
      problem(lineNo, std::string(left),
              "repeated; the one on line " + std::to_string(same->Line) + " stands");
      continue;
    }
    list.push_back({keyLocale, std::string(raw), lineNo});
  }

  const std::vector<std::string> candidates = LocaleCandidates(locale);
  for (size_t k = 0; k < std::size(kMenuKeys); ++k) {
    const MenuKeyRule& rule = kMenuKeys[k];
    const Variant* chosen = nullptr;
    // Candidates run from best to last, and the first that has a variant ends the search. With Key
    // and Key[fr], the locale "fr_CA" finds nothing for fr_CA and takes Key[fr].
    for (const std::string& candidate : candidates) {
      for (const Variant& v : variants[k]) {
        if (v.Locale == candidate) chosen = &v;
      }
      if (chosen != nullptr) break;
    }
    // The variants not chosen are checked as well, so a mistake in another language's text is
    // reported too. When the chosen one is bad, no other variant takes its place and the key is
    // left out of Values.
    for (const Variant& v : variants[k]) {
      const std::string name =
          v.Locale.empty() ? std::string(rule.Name) : std::string(rule.Name) + "[" + v.Locale + "]";
      std::string value;
      std::optional<std::string> wrong;
      if (!UnescapeMenuValue(v.Raw, value)) {
        wrong = "an unknown escape or a lone backslash (the escapes are \\s \\n \\t \\r \\\\)";
      } else {
        wrong = CheckMenuValue(rule.Kind, value);
      }
      if (wrong) {
        problem(v.Line, name, *wrong);
      } else if (&v == chosen) {
        file.Values.push_back({rule.Name, value, v.Line, v.Locale});
      }
    }
  }
  // The second pass adds its problems in the order of the keys, after those of the first, so they
  // are sorted back into file order. Being stable, the sort keeps problems of one line in the
  // order they were found.
  std::stable_sort(file.Problems.begin(), file.Problems.end(),
                   [](const MenuProblem& a, const MenuProblem& b) { return a.Line < b.Line; });
  return file;
}

}  // namespace core
