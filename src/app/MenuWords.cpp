/*
 * Looks the menu's French texts up in an installed English translation; a text without an entry
 * there comes back in French.
 */
#include "app/MenuWords.h"

#include <QCoreApplication>
#include <QTranslator>

void InstallMenuWords(core::MenuWords words) {
  if (words == core::MenuWords::French) return;
  // Static, since installTranslator keeps only the pointer.
  static QTranslator english;
  if (english.load(QStringLiteral(":/i18n/quillore_en.qm"))) {
    QCoreApplication::installTranslator(&english);
  }
}

std::string Translated(const char* context, const std::string& french) {
  return QCoreApplication::translate(context, french.c_str()).toStdString();
}
