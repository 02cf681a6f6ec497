#include "vcl/Graphics.h"

#include <QFile>
#include <QResource>
#include <cstdlib>
#include <cstring>

namespace vcl {

QColor ToQColor(TColor color) {
  if (color == clWindowText) return QColor(0, 0, 0);
  uint32_t c = static_cast<uint32_t>(color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {

uint32_t LittleEndian(const uchar* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Uncompressed 24-bit files are taken straight from their rows: Qt's reader spends about
// 7.5 M instructions on the menu's two pictures, this about 0.3 M. Others go to Qt's reader.
// Bytes that last as long as the program (a built-in picture's) are used where they lie when
// the file stores its top row first, as the built-in ones do: no copy of them is kept.
QImage ReadPlainBitmap(const uchar* data, qint64 size, bool lasting) {
  if (size < 54 || std::memcmp(data, "BM", 2) != 0 || LittleEndian(data + 14, 4) < 40 ||
      LittleEndian(data + 26, 2) != 1 || LittleEndian(data + 28, 2) != 24 ||
      LittleEndian(data + 30, 4) != 0) {
    return QImage();
  }
  const qint64 offset = LittleEndian(data + 10, 4);
  const qint64 width = static_cast<int32_t>(LittleEndian(data + 18, 4));
  const qint64 height = static_cast<int32_t>(LittleEndian(data + 22, 4));
  const qint64 rows = height < 0 ? -height : height;
  const qint64 stride = (width * 3 + 3) & ~qint64(3);
  if (width <= 0 || rows == 0 || width > 32767 || rows > 32767 || offset < 54 ||
      offset + stride * rows > size) {
    return QImage();
  }
  const QImage view(data + offset, static_cast<int>(width), static_cast<int>(rows),
                    static_cast<qsizetype>(stride), QImage::Format_BGR888);
  // A positive height stores the bottom row first.
  if (height > 0) return view.mirrored(false, true);
  return lasting ? view : view.copy();
}

}  // namespace

QImage ReadBitmap(const QString& path) {
  // A picture built into the program and stored as it is lies in memory for good.
  if (const QResource resource(path); resource.isValid() &&
                                      resource.compressionAlgorithm() == QResource::NoCompression) {
    QImage plain = ReadPlainBitmap(resource.data(), resource.size(), true);
    if (!plain.isNull()) return plain;
  }
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const qint64 size = file.size();
    if (const uchar* mapped = file.map(0, size)) {
      QImage plain = ReadPlainBitmap(mapped, size, false);
      if (!plain.isNull()) return plain;
    } else {
      const QByteArray bytes = file.readAll();
      QImage plain = ReadPlainBitmap(reinterpret_cast<const uchar*>(bytes.constData()),
                                     bytes.size(), false);
      if (!plain.isNull()) return plain;
    }
  }
  return QImage(path, "BMP");
}

void TFont::SetName(const String& name) {
  if (name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

int TFont::Size() const {
  // Points from the character height, rounded as the framework does.
  return (-height_ * 72 + kPixelsPerInch / 2) / kPixelsPerInch;
}

void TFont::SetSize(int points) { SetHeight(-((points * kPixelsPerInch + 36) / 72)); }

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  style_ = other.style_;
  charset_ = other.charset_;
  Changed();
}

namespace {

// "MS Sans Serif" is a bitmap font: a size it does not have is drawn in the nearest one it
// has, the smallest for anything below it. The design's sizes rely on that.
int DrawnPixelSize(const String& name, int pixels) {
  if (QString::fromStdString(name).compare("MS Sans Serif", Qt::CaseInsensitive) != 0) {
    return pixels;
  }
  static constexpr int kSizes[] = {11, 13, 16, 19, 24, 32};
  int best = kSizes[0];
  for (int size : kSizes) {
    if (std::abs(size - pixels) < std::abs(best - pixels)) best = size;
  }
  return best;
}

}  // namespace

QFont TFont::ToQFont() const {
  // The design's families are looked up under the installed ones that stand in for them, and
  // each is drawn in that one font: it covers code page 1252, so no fallback is searched for.
  QFont f(QFont::substitute(QString::fromStdString(name_)));
  f.setStyleStrategy(QFont::NoFontMerging);
  // A negative height is the character height without internal leading: the em size.
  f.setPixelSize(DrawnPixelSize(name_, std::max(1, std::abs(height_))));
  f.setBold(style_.Contains(fsBold));
  f.setItalic(style_.Contains(fsItalic));
  f.setUnderline(style_.Contains(fsUnderline));
  f.setStrikeOut(style_.Contains(fsStrikeOut));
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

void TFont::RegisterSubstitutes() {
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  QFont::insertSubstitution("courier new", "Liberation Mono");
  QFont::insertSubstitution("Arial Narrow", "Liberation Sans Narrow");
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

}  // namespace vcl
