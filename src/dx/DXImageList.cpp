#include "dx/DXImageList.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dx/DXPixel.h"

namespace dx {

namespace {

uint32_t RgbOf(vcl::TColor color) {  // $BBGGRR to 0xRRGGBB
  uint32_t c = static_cast<uint32_t>(color);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The pattern's texels, premultiplied, with transparent ones outside it.
struct Texels {
  const uint8_t* base;
  qsizetype stride;
  int left, top, width, height;

  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return reinterpret_cast<const uint32_t*>(base + (top + y) * stride)[left + x];
  }
  const uint32_t* Row(int y) const {
    return reinterpret_cast<const uint32_t*>(base + (top + y) * stride) + left;
  }
};

// The destination surface's pixels.
struct Pixels {
  uint8_t* base;
  qsizetype stride;
  uint8_t* Row(int y) const { return base + y * stride; }
};

template <class F>
void CopyPattern(const Pixels& dest, const Texels& src, int x, int y, int x0, int y0, int x1, int y1) {
  for (int dy = y0; dy < y1; ++dy) {
    const uint32_t* s = src.Row(dy - y) + (x0 - x);
    uint8_t* d = dest.Row(dy) + x0 * F::kBytes;
    for (int dx = x0; dx < x1; ++dx, ++s, d += F::kBytes) pixel::Blend<F>(d, *s);
  }
}

struct RotateParams {
  int bx0, by0, bx1, by1;  // destination pixels to visit, clipped
  double x, y;             // where the turning point lands
  double c, s;             // cos and sin of the angle
  double ox, oy;           // the turning point in the scaled pattern
  double kx, ky;           // source texels per scaled pattern pixel
};

template <class F>
void RotatePattern(const Pixels& dest, const Texels& src, const RotateParams& p) {
  // Each destination pixel centre is turned back into the pattern and sampled bilinearly on
  // premultiplied texels: edges blend into the ground, with no fringe of the transparent
  // colour and no holes. Positions step in 16.16 fixed point along a row.
  const int64_t stepX = std::llround(p.c * p.kx * 65536.0);
  const int64_t stepY = std::llround(-p.s * p.ky * 65536.0);
  const int w = src.width, h = src.height;
  for (int Y = p.by0; Y < p.by1; ++Y) {
    const double u = p.bx0 + 0.5 - p.x, v = Y + 0.5 - p.y;
    int64_t fx = std::llround(((u * p.c + v * p.s + p.ox) * p.kx - 0.5) * 65536.0);
    int64_t fy = std::llround(((-u * p.s + v * p.c + p.oy) * p.ky - 0.5) * 65536.0);
    uint8_t* d = dest.Row(Y) + p.bx0 * F::kBytes;
    for (int X = p.bx0; X < p.bx1; ++X, fx += stepX, fy += stepY, d += F::kBytes) {
      const int ix = static_cast<int>(fx >> 16), iy = static_cast<int>(fy >> 16);
      if (ix < -1 || iy < -1 || ix >= w || iy >= h) continue;
      const uint32_t tx = static_cast<uint32_t>(fx >> 8) & 0xFF;
      const uint32_t ty = static_cast<uint32_t>(fy >> 8) & 0xFF;
      uint32_t texel;
      if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
        const uint32_t* r0 = src.Row(iy) + ix;
        const uint32_t* r1 = src.Row(iy + 1) + ix;
        texel = pixel::Bilinear(r0[0], r0[1], r1[0], r1[1], tx, ty);
      } else {
        texel = pixel::Bilinear(src.At(ix, iy), src.At(ix + 1, iy), src.At(ix, iy + 1),
                                src.At(ix + 1, iy + 1), tx, ty);
      }
      pixel::Blend<F>(d, texel);
    }
  }
}

template <template <class> class Op, class... Args>
void ByFormat(int bitCount, Args&&... args) {
  switch (bitCount) {
    case 8:
      Op<pixel::Rgb332>::Run(args...);
      break;
    case 16:
      Op<pixel::Rgb565>::Run(args...);
      break;
    case 24:
      Op<pixel::Rgb888>::Run(args...);
      break;
    case 32:
      Op<pixel::Xrgb8888>::Run(args...);
      break;
    default:
      break;
  }
}

template <class F>
struct CopyOp {
  template <class... A>
  static void Run(A&&... a) {
    CopyPattern<F>(a...);
  }
};

template <class F>
struct RotateOp {
  template <class... A>
  static void Run(A&&... a) {
    RotatePattern<F>(a...);
  }
};

}  // namespace

// ---- item ----

TPictureCollectionItem::TPictureCollectionItem(TPictureCollection* collection,
                                               const vcl::String& name, const QImage& picture)
    : Name(name), collection_(collection), picture_(picture) {}

void TPictureCollectionItem::SetPicture(const QImage& picture) {
  picture_ = picture;
  if (Prepared()) Prepare();
}

int TPictureCollectionItem::Width() const {
  return PatternWidth > 0 ? PatternWidth : picture_.width();
}

int TPictureCollectionItem::Height() const {
  return PatternHeight > 0 ? PatternHeight : picture_.height();
}

int TPictureCollectionItem::PatternCount() const {
  const int pw = Width(), ph = Height();
  if (picture_.isNull() || pw <= 0 || ph <= 0) return 0;
  return (picture_.width() / pw) * (picture_.height() / ph);
}

bool TPictureCollectionItem::PatternRect(int patternIndex, QRect& rect) const {
  if (patternIndex < 0 || patternIndex >= PatternCount()) return false;
  const int pw = Width(), ph = Height(), columns = picture_.width() / pw;
  rect = QRect((patternIndex % columns) * pw, (patternIndex / columns) * ph, pw, ph);
  return true;
}

void TPictureCollectionItem::Prepare() {
  if (picture_.isNull()) {
    prepared_ = QImage();
    return;
  }
  QImage keyed = picture_.convertToFormat(QImage::Format_ARGB32);
  if (Transparent) {
    const uint32_t key = RgbOf(TransparentColor);
    for (int y = 0; y < keyed.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(keyed.scanLine(y));
      for (int x = 0; x < keyed.width(); ++x) {
        if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
      }
    }
  }
  prepared_ = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  preparedTransparent_ = Transparent;
  preparedColor_ = TransparentColor;
}

bool TPictureCollectionItem::ReadyFor(const TDirectDrawSurface* dest) {
  if (dest == nullptr || !dest->Usable() || prepared_.isNull()) return false;
  // The transparency settings may have changed since the picture was prepared.
  if (Transparent != preparedTransparent_ || (Transparent && TransparentColor != preparedColor_)) {
    Prepare();
  }
  return true;
}

void TPictureCollectionItem::Draw(TDirectDrawSurface* dest, int x, int y, int patternIndex) {
  QRect r;
  if (!ReadyFor(dest) || !PatternRect(patternIndex, r)) return;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + r.width(), dest->Width());
  const int64_t y1 = std::min<int64_t>(int64_t{y} + r.height(), dest->Height());
  if (x0 >= x1 || y0 >= y1) return;
  Texels src{prepared_.constBits(), prepared_.bytesPerLine(), r.x(), r.y(), r.width(),
             r.height()};
  ByFormat<CopyOp>(dest->BitCount(), Pixels{dest->image_.bits(), dest->image_.bytesPerLine()}, src, x, y, int(x0), int(y0),
                   int(x1), int(y1));
}

void TPictureCollectionItem::DrawRotate(TDirectDrawSurface* dest, int x, int y, int width,
                                        int height, int patternIndex, double cx, double cy,
                                        int angle) {
  QRect r;
  if (width <= 0 || height <= 0 || !ReadyFor(dest) || !PatternRect(patternIndex, r)) return;
  RotateParams p{};
  const int steps = ((angle % 256) + 256) % 256;
  switch (steps) {  // exact quarter turns
    case 0:
      p.c = 1, p.s = 0;
      break;
    case 64:
      p.c = 0, p.s = 1;
      break;
    case 128:
      p.c = -1, p.s = 0;
      break;
    case 192:
      p.c = 0, p.s = -1;
      break;
    default: {
      const double a = steps * 2.0 * std::numbers::pi / 256.0;
      p.c = std::cos(a);
      p.s = std::sin(a);
    }
  }
  p.x = x;
  p.y = y;
  p.ox = cx * width;
  p.oy = cy * height;
  p.kx = static_cast<double>(r.width()) / width;
  p.ky = static_cast<double>(r.height()) / height;

  // The turned rectangle's bounds on the surface, a pixel wider for the blended edge.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double dx : {-p.ox, width - p.ox}) {
    for (double dy : {-p.oy, height - p.oy}) {
      const double X = x + dx * p.c - dy * p.s, Y = y + dx * p.s + dy * p.c;
      minX = std::min(minX, X), maxX = std::max(maxX, X);
      minY = std::min(minY, Y), maxY = std::max(maxY, Y);
    }
  }
  p.bx0 = static_cast<int>(std::clamp(std::floor(minX) - 1, 0.0, double(dest->Width())));
  p.by0 = static_cast<int>(std::clamp(std::floor(minY) - 1, 0.0, double(dest->Height())));
  p.bx1 = static_cast<int>(std::clamp(std::ceil(maxX) + 1, 0.0, double(dest->Width())));
  p.by1 = static_cast<int>(std::clamp(std::ceil(maxY) + 1, 0.0, double(dest->Height())));
  if (p.bx0 >= p.bx1 || p.by0 >= p.by1) return;

  Texels src{prepared_.constBits(), prepared_.bytesPerLine(), r.x(), r.y(), r.width(),
             r.height()};
  ByFormat<RotateOp>(dest->BitCount(), Pixels{dest->image_.bits(), dest->image_.bytesPerLine()}, src, p);
}

// ---- collection ----

TPictureCollectionItem* TPictureCollection::Add(const vcl::String& name, const QImage& picture) {
  items_.push_back(std::make_unique<TPictureCollectionItem>(this, name, picture));
  TPictureCollectionItem* item = items_.back().get();
  if (owner_->CanPrepare()) item->Prepare();
  return item;
}

TPictureCollectionItem* TPictureCollection::Find(const vcl::String& name) const {
  const QString wanted = QString::fromStdString(name);
  for (const auto& item : items_) {
    if (QString::fromStdString(item->Name).compare(wanted, Qt::CaseInsensitive) == 0) {
      return item.get();
    }
  }
  throw vcl::Exception("Image '" + name + "' not found");
}

// ---- list ----

TDXImageList::TDXImageList(vcl::TComponent* owner) : vcl::TComponent(owner), items_(this) {}

TDXImageList::~TDXImageList() { SetDXDraw(nullptr); }

void TDXImageList::SetDXDraw(TDXDraw* dxDraw) {
  if (dxDraw == dxDraw_) return;
  if (dxDraw_ != nullptr) {
    dxDraw_->RemoveImageList(this);
    Release(true);
  }
  dxDraw_ = dxDraw;
  if (dxDraw_ != nullptr) {
    dxDraw_->AddImageList(this);
    if (CanPrepare()) Prepare();
  }
}

bool TDXImageList::CanPrepare() const {
  return dxDraw_ != nullptr && dxDraw_->initialized_ && !dxDraw_->screenLost_;
}

void TDXImageList::Prepare() {
  for (int i = 0; i < items_.Count(); ++i) items_[i]->Prepare();
}

void TDXImageList::Release(bool systemMemoryToo) {
  for (int i = 0; i < items_.Count(); ++i) {
    if (systemMemoryToo || !items_[i]->SystemMemory) items_[i]->Release();
  }
}

void TDXImageList::DXDrawDestroyed() {
  dxDraw_ = nullptr;
  Release(true);
}

}  // namespace dx
