/*
 * Reads the collection's menu file and the pictures it names, and turns them into the look and
 * words that replace the menu's own. ReadCollectionLook does the work for both entry points and
 * returns the look together with notes on what was used and what was wrong. LoadCollectionLook
 * reports just the problems and hands the look back, while DescribeCollectionLook writes the notes
 * out as text for the check. Neither sets the shared Look, from which DefaultStatus, AboutLine and
 * WindowName take their words; until it is filled, they give the built-in ones.
 */
#include "app/CollectionLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "app/MenuWords.h"
#include "app/Settings.h"
#include "core/CollectionNames.h"
#include "core/MenuFile.h"
#include "core/TimeBound.h"

// Shared by the small text functions below, which read it anew at each call. What they return
// before it is filled does not change afterwards.
CollectionLook Look;

namespace {

// A picture file larger than this is not read.
constexpr size_t kPictureReadLimit = size_t{64} << 20;

// The file's first `limit` bytes; false with errno's text when it cannot be read. Only a
// regular file is read: opened without waiting, a FIFO or device cannot hold the menu up.
bool ReadBytes(const char* path, size_t limit, std::string& bytes, std::string& error,
               bool& found) {
  // Stays false just for a file that does not exist. Any other failure sets it along with an
  // error, so that callers can pass over an absent file and still report an unreadable one.
  found = false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    found = true;
    error = std::strerror(errno);
    return false;
  }
  found = true;
  struct stat st {};
  // Asked of the open descriptor and not of the path, so the answer holds for the very file that
  // is read below, even if the name is given to another meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return false;
  }
  // Room for the file as it stands and one byte more, which tells a file that grew; more only
  // when it did, up to the limit.
  bytes.resize(std::min(limit, static_cast<size_t>(st.st_size) + 1));
  size_t got = 0;
  for (;;) {
    // A file of 1000 bytes has room for 1001: the first read gives 1000, the next asks for 1, gets
    // 0 and ends the loop. Had the file grown, the full buffer would double to 2002. Stopping at
    // the limit still counts as success, so a caller learns of a cut only from the size it gets.
    if (got == bytes.size()) {
      if (got == limit) break;
      bytes.resize(std::min(limit, 2 * got));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A signal came before any byte was read; nothing is lost by asking again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the room that was never filled, which would otherwise end the contents in zero bytes.
  bytes.resize(got);
  ::close(fd);
  return true;
}

// Reads a picture and scales it down, smoothly and keeping its proportions, to fit
// maxWidth x maxHeight; a null image and the reason when it cannot be read.
QImage FitPicture(const std::string& file, int maxWidth, int maxHeight, std::string& note) {
  // Only the last part of the path is looked up by CollectionName; the directory is used as
  // written. For "images/titre.bmp" the directory "images/" is kept and "titre.bmp" is looked up
  // in "images".
  const size_t slash = file.rfind('/');
  const std::string found = slash == std::string::npos
                                ? core::CollectionName("", file)
                                : file.substr(0, slash + 1) +
                                      core::CollectionName(file.substr(0, slash), file.substr(slash + 1));
  std::string bytes, error;
  bool exists = false;
  // One byte more than allowed is asked for, so that a picture of exactly 64 MiB passes while a
  // larger one shows itself by its size.
  if (!ReadBytes(found.c_str(), kPictureReadLimit + 1, bytes, error, exists)) {
    note = "cannot read the picture " + file + " (" + (exists ? error : "no such file") + ")";
    return {};
  }
  if (bytes.size() > kPictureReadLimit) {
    note = "the picture " + file + " is larger than 64 MiB";
    return {};
  }
  // The array does not copy the bytes but points into them, so `bytes` must stay alive and
  // unchanged until the picture has been decoded. Its declaration ahead of the array, buffer and
  // reader also makes it the last to be destroyed.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  QImage picture = reader.read();
  if (picture.isNull()) {
    note = "cannot read the picture " + file + " (" + reader.errorString().toStdString() + ")";
    return {};
  }
  // An alpha channel that leaves every pixel opaque (as some tools write one) is no alpha
  // channel: white is transparent there too.
  if (picture.hasAlphaChannel()) {
    // In this format a row is an array of 32-bit QRgb values, which the cast below relies on
    // whatever format the file had. The search stops at the first row with a pixel that is not
    // opaque.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < argb.height() && opaque; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      opaque = std::all_of(row, row + argb.width(), [](QRgb p) { return qAlpha(p) == 255; });
    }
    // Moving to a format without alpha is what makes hasAlphaChannel false at the end, and so the
    // note say that white is transparent.
    if (opaque) picture = argb.convertToFormat(QImage::Format_RGB32);
  }
  note = found + ", " + std::to_string(picture.width()) + " x " + std::to_string(picture.height());
  // Pictures are never enlarged. One of 1000 x 500 with bounds of 400 x 400 becomes 400 x 200; the
  // note gives the size before and after.
  if (picture.width() > maxWidth || picture.height() > maxHeight) {
    picture = picture.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    note += ", scaled down to " + std::to_string(picture.width()) + " x " +
            std::to_string(picture.height());
  }
  note += picture.hasAlphaChannel() ? ", its alpha channel kept" : ", white transparent";
  return picture;
}

// A text value as --check shows it: line breaks as \n, other controls as '?'.
std::string Shown(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    // Tested first, as a line break is itself below 0x20 and would end up as '?'.
    if (c == '\n') {
      out += "\\n";
    } else {
      // Without the cast, the bytes of accented UTF-8 letters would be negative where char is
      // signed, and each would turn into '?'.
      out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
  }
  return out + "\"";
}

}  // namespace

// Fills nothing but its own result, never the shared Look, so a reading that is given up for lack
// of time cannot leave a half-made look in use.
LookReading ReadCollectionLook(const std::string& locale) {
  LookReading reading;
  std::string bytes, error;
  reading.FileName = core::CollectionName("", core::kMenuFileName);
  if (!ReadBytes(reading.FileName.c_str(), core::kMenuFileReadLimit, bytes, error,
                 reading.FileFound)) {
    if (reading.FileFound) reading.Notes.push_back({0, "", "cannot be read (" + error + ")", true});
    return reading;
  }
  if (bytes.size() == core::kMenuFileReadLimit) {
    reading.Notes.push_back({0, "", "only its first 1 MiB is read", true});
  }
  const core::MenuFile file = core::ParseMenuFile(bytes, locale);
  reading.Encoding = file.Encoding;
  CollectionLook& look = reading.Look;
  for (const core::MenuValue& value : file.Values) {
    LookNote note{value.Line, value.Locale.empty() ? value.Key : value.Key + "[" + value.Locale + "]", "", false};
    if (value.Key == "Title" || value.Key == "Wheel") {
      const bool title = value.Key == "Title";
      QImage picture = FitPicture(value.Value, title ? kTitleMaxWidth : kWheelMaxWidth,
                                  title ? kTitleMaxHeight : kWheelMaxHeight, note.Text);
      // A picture that cannot be used is stored as a null image and its note, already holding the
      // reason, becomes a problem. The other keys are still applied.
      note.Problem = picture.isNull();
      (title ? look.Title : look.Wheel) = std::move(picture);
    } else if (value.Key == "Kiosk") {
      look.Kiosk = value.Value == "true";
      note.Text = value.Value;
    } else {
      // Picks the field once, so that one assignment serves the five text keys. An empty value
      // still fills the optional, and value_or will then give the empty text, not the built-in
      // one.
      std::optional<std::string>* text = value.Key == "Tagline"  ? &look.Tagline
                                         : value.Key == "Credit" ? &look.Credit
                                         : value.Key == "About"  ? &look.About
                                         : value.Key == "Status" ? &look.Status
                                         : value.Key == "Name"   ? &look.Name
                                                                 : nullptr;
      // Leaves before the note is added, so the key does not appear in the notes either.
      if (text == nullptr) continue;  // a key the windows do not show
      *text = value.Value;
      note.Text = Shown(value.Value);
    }
    reading.Notes.push_back(std::move(note));
  }
  for (const core::MenuProblem& p : file.Problems) reading.Notes.push_back({p.Line, p.Key, p.What, true});
  // Keys and problems in the order of their lines.
  std::stable_sort(reading.Notes.begin(), reading.Notes.end(),
                   [](const LookNote& a, const LookNote& b) { return a.Line < b.Line; });
  return reading;
}

CollectionLook LoadCollectionLook(const std::string& locale, const sys::TextOut& err) {
  // Finding the file and its pictures reads the medium too.
  std::optional<LookReading> read =
      core::WithinTimeBound([locale] { return ReadCollectionLook(locale); });
  if (!read) {
    err("quillore: " + std::string(core::kMenuFileName) +
        " and its pictures could not be read within " +
        core::CollectionFileTimeBoundText() + "; the menu shows its own look\n");
    // An empty look, not a partial one: its texts are unset, so the built-in words are used.
    return {};
  }
  LookReading& reading = *read;
  // A problem does not spoil the rest: the look returned below still holds the values that could
  // be used.
  for (const LookNote& note : reading.Notes) {
    if (!note.Problem) continue;
    std::string line = "quillore: " + reading.FileName;
    if (note.Line > 0) line += ", line " + std::to_string(note.Line);
    if (!note.Key.empty()) line += ", key " + note.Key;
    err(line + ": " + note.Text + "\n");
  }
  // `reading` is a reference, so without the move the look would be copied out of the optional.
  return std::move(reading.Look);
}

std::string DefaultStatus() { return Look.Status.value_or(Settings::DefaultStatusText); }

std::string AboutLine() {
  // Only the built-in text goes through translation; the collection's own is shown as it was read.
  return Look.About.value_or(Translated("Settings", Settings::AboutText));
}

std::string WindowName(const char* builtIn) { return Look.Name.value_or(builtIn); }

// Makes a reading of its own and ignores the shared Look. The status text goes back beside the
// lines to print because RunCollectionCheck needs it to read the summary file.
LookSummary DescribeCollectionLook(const std::string& locale) {
  std::string out = std::string(core::kMenuFileName) + ": ";
  const std::optional<LookReading> read =
      core::WithinTimeBound([locale] { return ReadCollectionLook(locale); });
  if (!read) {
    return {out + "not read within " + core::CollectionFileTimeBoundText() +
                " with its pictures (a slow or failing medium): the menu shows its own look "
                "and words\n",
            Settings::DefaultStatusText};
  }
  const LookReading& reading = *read;
  // The same choice as DefaultStatus makes, but from this reading.
  const std::string status = reading.Look.Status.value_or(Settings::DefaultStatusText);
  if (reading.FileFound && reading.FileName != core::kMenuFileName) out += "found as " + reading.FileName + ", ";
  if (!reading.FileFound) return {out + "none: the menu shows its own look and words\n", status};
  // The encoding is filled in only after the file's bytes were read, so an empty one here means a
  // file that is there but failed; its reason follows among the problems.
  out += reading.Encoding.empty() ? "not read" : reading.Encoding + ", localised keys for " + locale;
  out += '\n';
  for (const core::MenuKeyRule& rule : core::kMenuKeys) {
    const std::string key = rule.Name;
    const auto found = std::find_if(reading.Notes.begin(), reading.Notes.end(), [&](const LookNote& n) {
      // Accepts the bare key or the key with a locale: "Title" matches "Title" and "Title[fr]",
      // but not a longer name that merely begins the same. The character after the key is examined
      // only when the note's key is longer.
      return !n.Problem && n.Key.compare(0, key.size(), key) == 0 &&
             (n.Key.size() == key.size() || n.Key[key.size()] == '[');
    });
    if (found == reading.Notes.end()) {
      out += "  " + key + ": the menu's own\n";
    } else {
      out += "  " + found->Key + " (line " + std::to_string(found->Line) + "): " + found->Text + '\n';
    }
  }
  // A key whose picture failed is listed above as the menu's own, which is what will be shown, and
  // here with the reason.
  for (const LookNote& note : reading.Notes) {
    if (!note.Problem) continue;
    out += "  ";
    if (note.Line > 0) out += "line " + std::to_string(note.Line) + ", ";
    if (!note.Key.empty()) out += "key " + note.Key + ", ";
    out += "wrong: " + note.Text + '\n';
  }
  return {out, status};
}
