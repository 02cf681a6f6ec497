#pragma once
// The collection's own look and words, read from its quillore.ini: what the windows show in
// place of their built-ins.
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "app/CollectionCheck.h"
#include "sys/ProcessEntry.h"

struct CollectionLook {
  QImage Title, Wheel;  // null: the built-in picture
  std::optional<std::string> Tagline, Credit, About, Status, Name;
  bool Kiosk = false;  // the menu is to stay up, as with --kiosk
};

// The largest pictures the scene shows; larger ones are scaled down to fit.
inline constexpr int kTitleMaxWidth = 800, kTitleMaxHeight = 90;
inline constexpr int kWheelMaxWidth = 300, kWheelMaxHeight = 276;

// What the reading found for one key, or what is wrong (Line 0: the file as a whole).
struct LookNote {
  int Line = 0;
  std::string Key;
  std::string Text;
  bool Problem = false;
};

struct LookReading {
  CollectionLook Look;
  bool FileFound = false;
  std::string FileName;  // the name it was found under, e.g. QUILLORE.INI
  std::string Encoding;
  std::vector<LookNote> Notes;  // in the order of the file's keys, problems by line
};

// Reads quillore.ini in the current directory (the collection), found ignoring case like the
// collection's other files and so are its pictures, for the menu's `locale`, and reads and
// fits its pictures. Never throws: whatever is wrong is a problem note, and the key
// keeps the built-in.
LookReading ReadCollectionLook(const std::string& locale);

// The same within the time bound of the collection's files, with one line on `err` for each
// problem ("quillore: quillore.ini, line 3, key About: ...") or when the bound passes (the
// built-in look then); the look is what the windows show.
CollectionLook LoadCollectionLook(const std::string& locale, const sys::TextOut& err);

// The look the windows show: the built-ins until the program reads the collection's file.
extern CollectionLook Look;

// The texts the windows show, the collection's where it gives them, else the built-in: the
// status line's default text, the About line, and the name of a window whose own is `builtIn`.
std::string DefaultStatus();
std::string AboutLine();
std::string WindowName(const char* builtIn);

// What --check prints of the collection's file (its encoding, then each key with what it
// gives or that the menu's own stays, then every problem with its line), and the status
// line's default text it leaves.
LookSummary DescribeCollectionLook(const std::string& locale);
