#pragma once
// Marks a French text of the menu for the translation tools (lupdate reads MENU_TEXT as
// QT_TRANSLATE_NOOP); the windows translate it where they show it.
#define MENU_TEXT(context, text) text
