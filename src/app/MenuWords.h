#pragma once
// The menu's words in the user's language: French as designed, or the English translation.
#include <string>

#include "core/MenuLanguage.h"

// Loads the translation that `words` asks for into the application (nothing for French, the
// language the texts are written in). Call once the application object exists.
void InstallMenuWords(core::MenuWords words);

// `french`, a text marked with MENU_TEXT(context, ...) or written in `context`, in the menu's
// language.
std::string Translated(const char* context, const std::string& french);
