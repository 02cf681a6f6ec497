#pragma once
// Small fixtures shared by the drawing-layer tests: an initialised scene component with a
// bound image list, raw colours per pixel format and picture builders.
#include <QImage>
#include <cstring>
#include <memory>
#include <string>

#include "dx/DXDraw.h"
#include "dx/DXImageList.h"

namespace dxtest {

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF00;

// The raw device value of pure red, green or blue in each pixel format.
inline uint32_t Raw(int bits, QRgb colour) {
  const bool r = qRed(colour) != 0, g = qGreen(colour) != 0, b = qBlue(colour) != 0;
  if (bits == 16) return (r ? 0xF800 : 0) | (g ? 0x07E0 : 0) | (b ? 0x001F : 0);
  return colour & 0xFFFFFF;
}

struct Scene {
  std::unique_ptr<dx::TDXDraw> draw;
  std::unique_ptr<dx::TDXImageList> list;

  Scene(int width, int height, int bits)
      : draw(std::make_unique<dx::TDXDraw>(nullptr)),
        list(std::make_unique<dx::TDXImageList>(nullptr)) {
    draw->AutoInitialize = false;
    draw->AutoSize = true;
    draw->SetBounds(0, 0, width, height);
    draw->Display.BitCount = bits;
    list->SetDXDraw(draw.get());
    draw->Initialize();
  }
  ~Scene() {
    list.reset();
    draw.reset();
  }
  dx::TDirectDrawSurface* Surface() const { return draw->Surface(); }
  dx::TPictureCollectionItem* Add(const std::string& name, const QImage& picture) {
    return list->Items().Add(name, picture);
  }
};

// A picture from rows of letters: R red, G green, B blue, K black, W white.
inline QImage Picture(std::initializer_list<const char*> rows) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(std::strlen(*rows.begin()));
  QImage image(w, h, QImage::Format_RGB888);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < w; ++x) {
      QRgb c = row[x] == 'R'   ? kRed
               : row[x] == 'G' ? kGreen
               : row[x] == 'B' ? kBlue
               : row[x] == 'K' ? kBlack
                               : kWhite;
      image.setPixel(x, y, c);
    }
    ++y;
  }
  return image;
}

inline QImage Solid(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

}  // namespace dxtest
