#include "SummaryReference.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Code page 1252 from 0x80 to 0x9F; the five unassigned bytes stand for themselves. The rest
// of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(const std::string& bytes) {
  QString text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t{b});
  }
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

}  // namespace

ReferenceReading ReferenceRead(std::string_view file, std::string_view defaultText) {
  const std::string data(file.substr(0, file.find('\x1A')));

  std::vector<std::string> lines;
  bool cr = false, lf = false, crlf = false;
  size_t pos = 0;
  while (pos < data.size() && lines.size() < 26) {
    const size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(data.substr(pos));
      pos = data.size();
      break;
    }
    lines.push_back(data.substr(pos, end - pos));
    if (data.compare(end, 2, "\r\n") == 0) {
      crlf = true;
      pos = end + 2;
    } else {
      (data[end] == '\r' ? cr : lf) = true;
      pos = end + 1;
    }
  }
  const std::string judged = data.substr(0, pos);

  ReferenceReading reading;
  reading.LineCount = static_cast<int>(lines.size());
  auto& format = reading.Format;
  const bool bom = data.rfind("\xEF\xBB\xBF", 0) == 0;
  const bool nonAscii = std::any_of(judged.begin(), judged.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  format.Encoding = bom                             ? core::SummaryEncoding::Utf8Bom
                    : nonAscii && IsUtf8(judged)    ? core::SummaryEncoding::Utf8
                                                    : core::SummaryEncoding::Cp1252;
  const int kinds = int{cr} + int{lf} + int{crlf};
  format.Ends = kinds > 1 ? core::LineEnds::Mixed
                : cr      ? core::LineEnds::Cr
                : lf      ? core::LineEnds::Lf
                : crlf    ? core::LineEnds::CrLf
                          : core::LineEnds::None;

  for (size_t k = 0; k < lines.size(); ++k) {
    std::string kept = lines[k].substr(0, core::kSummaryLineKept);
    const bool cut = lines[k].size() > kept.size();
    QString text;
    if (format.Encoding == core::SummaryEncoding::Cp1252) {
      text = FromCp1252(kept);
    } else {
      if (k == 0 && bom) kept.erase(0, 3);
      if (cut) kept.resize(kept.size() - OpenTail(kept));
      text = FromUtf8(kept);
    }
    if (text.toUcs4().size() <= 2) {
      reading.Entries[k] = std::string(defaultText);
      continue;
    }
    qsizetype from = 0;  // past three characters, in UTF-16 units
    for (int n = 0; n < 3; ++n) from += text.at(from).isHighSurrogate() ? 2 : 1;
    const QByteArray rest = text.mid(from).toUtf8();
    reading.Entries[k] = std::string(rest.data(), static_cast<size_t>(rest.size()));
  }
  return reading;
}
