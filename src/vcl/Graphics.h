#pragma once
// Colours ($BBGGRR), font styles and fonts.
#include <QColor>
#include <QFont>
#include <QImage>
#include <cstdint>
#include <functional>

#include "vcl/Classes.h"

namespace vcl {

using TColor = int32_t;  // $BBGGRR; negative values name system colours
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);

QColor ToQColor(TColor color);

// The picture of a BMP file (a resource path too); a null image when it cannot be read.
QImage ReadBitmap(const QString& path);

enum class TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using enum TFontStyle;

class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(TFontStyle s) : bits_(static_cast<unsigned>(s)) {}
  constexpr bool Contains(TFontStyle s) const { return bits_ & static_cast<unsigned>(s); }
  constexpr TFontStyles operator+(TFontStyles o) const { return FromBits(bits_ | o.bits_); }
  constexpr TFontStyles operator-(TFontStyles o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr bool operator==(const TFontStyles&) const = default;
  constexpr bool Empty() const { return bits_ == 0; }

 private:
  static constexpr TFontStyles FromBits(unsigned b) {
    TFontStyles s;
    s.bits_ = b;
    return s;
  }
  unsigned bits_ = 0;
};

enum class TFontCharset { DEFAULT_CHARSET, ANSI_CHARSET };

// The screen's logical resolution that point sizes convert with.
constexpr int kPixelsPerInch = 96;

// A font by name, character height in pixels (Height < 0, as Size in points gives it),
// colour and style. Every change is reported through OnChange.
class TFont {
 public:
  const String& Name() const { return name_; }
  void SetName(const String& name);
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset) { charset_ = charset; }
  void Assign(const TFont& other);

  QFont ToQFont() const;
  std::function<void()> OnChange;

  // Design names resolved through the fonts the machine has.
  static void RegisterSubstitutes();

 private:
  void Changed();
  String name_ = "MS Sans Serif";
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontStyles style_;
  TFontCharset charset_ = TFontCharset::DEFAULT_CHARSET;
};

}  // namespace vcl
