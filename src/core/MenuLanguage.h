#pragma once
// The language of the menu's words, from the user's locale settings.
#include <functional>
#include <string>

namespace core {

enum class MenuWords { French, English };

struct MenuLanguage {
  // French, the words as designed, or the English translation.
  MenuWords Words = MenuWords::French;
  // The locale the collection file's localised keys are chosen by, lang[_COUNTRY][@MODIFIER]:
  // the user's own for French and English, "en" for a language the menu has no words in, and
  // "fr" for the C and POSIX locales, which show the menu as designed.
  std::string Locale = "fr";
};

// Reads the variables as gettext does: the locale is the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; C, POSIX or none gives French. Otherwise the first
// language in LANGUAGE (a colon-separated list), or the locale's own, decides: French for
// French, English for any other.
MenuLanguage ChooseMenuLanguage(const std::function<std::string(const char* name)>& getenv);

}  // namespace core
