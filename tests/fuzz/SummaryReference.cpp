#include "SummaryReference.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <string>
#include <vector>

namespace {

QString FromCp1252(const std::string& bytes) {
  QString text;
  for (char c : bytes) text += QChar(core::Cp1252Character(static_cast<unsigned char>(c)));
  return text;
}

bool IsUtf8(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  [[maybe_unused]] const QString text = decoder(QByteArrayView(bytes.data(), bytes.size()));
  return !decoder.hasError();
}

// A byte-order mark that starts a line is a character (the file's own one is taken off before).
QString FromUtf8(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  return decoder(QByteArrayView(bytes.data(), bytes.size()));
}

// How many bytes at the end of a line cut after its kept bytes a longer line could have
// completed into one character: those are left out rather than replaced.
size_t OpenTail(const std::string& kept) {
  for (size_t n = 1; n <= 3 && n <= kept.size(); ++n) {
    const std::string tail = kept.substr(kept.size() - n);
    for (size_t missing = 1; n + missing <= 4; ++missing) {
      for (int next : {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF}) {
        const std::string whole = tail + static_cast<char>(next) + std::string(missing - 1, '\x80');
        if (IsUtf8(whole) && FromUtf8(whole).toUcs4().size() == 1) return n;
      }
    }
  }
  return 0;
}

// The entry of a decoded line: a line of two characters or fewer gives the default text,
// any other loses its first three.
void SetEntry(ReferenceReading& reading, size_t k, const QString& text,
              std::string_view defaultText) {
  if (text.toUcs4().size() <= 2) {
    reading.Entries[k] = std::string(defaultText);
    return;
  }
  qsizetype from = 0;  // past three characters, in UTF-16 units
  for (int n = 0; n < 3; ++n) from += text.at(from).isHighSurrogate() ? 2 : 1;
  const QByteArray rest = text.mid(from).toUtf8();
  reading.Entries[k] = std::string(rest.data(), static_cast<size_t>(rest.size()));
}

// Each half of a surrogate pair that has no other half as U+FFFD.
QString LoneSurrogatesReplaced(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
    } else {
      out += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
    }
  }
  return out;
}

// A file that starts with a UTF-16 byte-order mark: decoded whole by Qt, then split.
ReferenceReading ReadUtf16(std::string_view file, bool bigEndian, std::string_view defaultText) {
  QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  // The mark stays in the text while it is split, as in a UTF-8 file, so that a file of the
  // mark alone has one (empty) line.
  const size_t units = file.size() / 2;
  QString text = decoder(QByteArrayView(file.data(), static_cast<qsizetype>(2 * units)));
  if (file.size() % 2 != 0) text += QChar(QChar::ReplacementCharacter);  // an odd last byte
  text.truncate(text.indexOf(QChar(0x1A)) < 0 ? text.size() : text.indexOf(QChar(0x1A)));

  ReferenceReading reading;
  reading.Format.Encoding =
      bigEndian ? core::TextEncoding::Utf16BeBom : core::TextEncoding::Utf16LeBom;
  bool cr = false, lf = false, crlf = false;
  std::vector<QString> lines;
  qsizetype pos = 0;
  while (pos < text.size()) {
    qsizetype end = pos;
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n') ++end;
    lines.push_back(text.mid(pos, end - pos));
    if (end == text.size()) break;
    const bool pair = text.mid(end, 2) == QStringLiteral("\r\n");
    if (lines.size() <= 26) (pair ? crlf : text.at(end) == u'\r' ? cr : lf) = true;
    pos = end + (pair ? 2 : 1);
  }
  reading.FileLineCount = static_cast<int>(lines.size());
  reading.LineCount = std::min(reading.FileLineCount, 26);
  const int kinds = int{cr} + int{lf} + int{crlf};
  reading.Format.Ends = kinds > 1 ? core::LineEnds::Mixed
                        : cr      ? core::LineEnds::Cr
                        : lf      ? core::LineEnds::Lf
                        : crlf    ? core::LineEnds::CrLf
                                  : core::LineEnds::None;
  for (int k = 0; k < reading.LineCount; ++k) {
    const QString line = k == 0 ? lines[k].mid(1) : lines[k];
    QString kept = line.left(core::kSummaryLineKept);
    if (line.size() > kept.size() && kept.back().isHighSurrogate()) kept.chop(1);
    SetEntry(reading, k, LoneSurrogatesReplaced(kept), defaultText);
  }
  return reading;
}

}  // namespace

ReferenceReading ReferenceRead(std::string_view file, std::string_view defaultText) {
  if (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF") {
    return ReadUtf16(file, file[0] == '\xFE', defaultText);
  }
  const std::string data(file.substr(0, file.find('\x1A')));

  std::vector<std::string> lines;
  bool cr = false, lf = false, crlf = false;
  size_t pos = 0, judged = 0;
  while (pos < data.size()) {
    const size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(data.substr(pos));
      pos = data.size();
      if (lines.size() <= 26) judged = pos;
      break;
    }
    lines.push_back(data.substr(pos, end - pos));
    const bool pair = data.compare(end, 2, "\r\n") == 0;
    if (lines.size() <= 26) (pair ? crlf : data[end] == '\r' ? cr : lf) = true;
    pos = end + (pair ? 2 : 1);
    if (lines.size() <= 26) judged = pos;
  }
  if (lines.size() < 26) judged = data.size();
  const std::string judgedPart = data.substr(0, judged);

  ReferenceReading reading;
  reading.FileLineCount = static_cast<int>(lines.size());
  reading.LineCount = std::min(reading.FileLineCount, 26);
  auto& format = reading.Format;
  const bool bom = data.rfind("\xEF\xBB\xBF", 0) == 0;
  const bool nonAscii = std::any_of(judgedPart.begin(), judgedPart.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  format.Encoding = bom                              ? core::TextEncoding::Utf8Bom
                    : nonAscii && IsUtf8(judgedPart) ? core::TextEncoding::Utf8
                                                     : core::TextEncoding::Cp1252;
  const int kinds = int{cr} + int{lf} + int{crlf};
  format.Ends = kinds > 1 ? core::LineEnds::Mixed
                : cr      ? core::LineEnds::Cr
                : lf      ? core::LineEnds::Lf
                : crlf    ? core::LineEnds::CrLf
                          : core::LineEnds::None;

  for (int k = 0; k < reading.LineCount; ++k) {
    // The byte-order mark is not part of line 1, nor of the bytes it keeps.
    const std::string line = k == 0 && bom ? lines[k].substr(3) : lines[k];
    std::string kept = line.substr(0, core::kSummaryLineKept);
    const bool cut = line.size() > kept.size();
    QString text;
    if (format.Encoding == core::TextEncoding::Cp1252) {
      text = FromCp1252(kept);
    } else {
      if (cut) kept.resize(kept.size() - OpenTail(kept));
      text = FromUtf8(kept);
    }
    SetEntry(reading, k, text, defaultText);
  }
  return reading;
}
