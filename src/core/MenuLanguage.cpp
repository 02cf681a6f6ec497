#include "core/MenuLanguage.h"

namespace core {

MenuLanguage ChooseMenuLanguage(const std::function<std::string(const char* name)>& getenv) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = getenv(name);
    if (!locale.empty()) break;
  }
  const std::string bare = locale.substr(0, locale.find_first_of(".@"));
  if (bare.empty() || bare == "C" || bare == "POSIX") return {};
  // gettext reads LANGUAGE only outside the C locale; its first entry is the one asked for.
  std::string wanted = getenv("LANGUAGE");
  wanted = wanted.substr(0, wanted.find(':'));
  if (wanted.empty()) wanted = locale;
  // The encoding is no part of a key's locale.
  const size_t dot = wanted.find('.');
  if (dot != std::string::npos) {
    const size_t at = wanted.find('@', dot);
    wanted = wanted.substr(0, dot) + (at == std::string::npos ? "" : wanted.substr(at));
  }
  const std::string lang = wanted.substr(0, wanted.find_first_of("_@"));
  if (lang == "fr") return {MenuWords::French, wanted};
  if (lang == "en") return {MenuWords::English, wanted};
  return {MenuWords::English, "en"};
}

}  // namespace core
