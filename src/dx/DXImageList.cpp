#include "dx/DXImageList.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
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
void CopyPattern(const Pixels& dest, const Texels& src, int x, int y, int x0, int y0, int x1,
                 int y1) {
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
void RotatePattern(const Pixels& dest, const Texels& src, const RotateParams& p,
                   RowSpans& written) {
  // Each destination pixel centre is turned back into the pattern and sampled bilinearly on
  // premultiplied texels: edges blend into the ground, with no fringe of the transparent
  // colour and no holes. Positions step in 16.16 fixed point along a row.
  const int64_t stepX = std::llround(p.c * p.kx * 65536.0);
  const int64_t stepY = std::llround(-p.s * p.ky * 65536.0);
  const int w = src.width, h = src.height;
  for (int Y = p.by0; Y < p.by1; ++Y) {
    const double u = p.bx0 + 0.5 - p.x, v = Y + 0.5 - p.y;
    const double qx = (u * p.c + v * p.s + p.ox) * p.kx - 0.5;
    const double qy = (-u * p.s + v * p.c + p.oy) * p.ky - 0.5;
    // Only the stretch of the row whose samples can reach the pattern is visited.
    double lo = 0, hi = p.bx1 - p.bx0;
    auto within = [&](double q, double dq, double limit) {
      if (std::abs(dq) < 1e-12) {
        if (q < -1 || q >= limit) hi = lo - 1;
        return;
      }
      const double a = (-1 - q) / dq, b = (limit - q) / dq;
      lo = std::max(lo, std::min(a, b));
      hi = std::min(hi, std::max(a, b));
    };
    within(qx, p.c * p.kx, w);
    within(qy, -p.s * p.ky, h);
    if (hi < lo) continue;
    const int first = std::max(0, static_cast<int>(std::floor(lo)) - 1);
    const int last = std::min(p.bx1 - p.bx0, static_cast<int>(std::ceil(hi)) + 1);
    int64_t fx = std::llround(qx * 65536.0) + first * stepX;
    int64_t fy = std::llround(qy * 65536.0) + first * stepY;
    uint8_t* d = dest.Row(Y) + (p.bx0 + first) * F::kBytes;
    int written0 = INT_MAX, written1 = INT_MIN;
    for (int X = p.bx0 + first; X < p.bx0 + last; ++X, fx += stepX, fy += stepY, d += F::kBytes) {
      const int ix = static_cast<int>(fx >> 16), iy = static_cast<int>(fy >> 16);
      if (ix < -1 || iy < -1 || ix >= w || iy >= h) continue;
      const uint32_t tx = static_cast<uint32_t>(fx >> 8) & 0xFF;
      const uint32_t ty = static_cast<uint32_t>(fy >> 8) & 0xFF;
      uint32_t texel;
      if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
        const uint32_t* r0 = src.Row(iy) + ix;
        const uint32_t* r1 = src.Row(iy + 1) + ix;
        if ((r0[0] | r0[1] | r1[0] | r1[1]) == 0) continue;  // all transparent
        texel = pixel::Bilinear(r0, r1, tx, ty);
      } else {
        texel = pixel::Bilinear(src.At(ix, iy), src.At(ix + 1, iy), src.At(ix, iy + 1),
                                src.At(ix + 1, iy + 1), tx, ty);
      }
      if (texel == 0) continue;
      pixel::Blend<F>(d, texel);
      written0 = std::min(written0, X);
      written1 = X + 1;
    }
    written.Add(Y, written0, written1);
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

TPictureCollectionItem::TPictureCollectionItem(const vcl::String& name, const QImage& picture)
    : Name(name), picture_(picture) {}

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
  lastTurn_.valid = false;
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
  dest->Touched(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)));
  Texels src{prepared_.constBits(), prepared_.bytesPerLine(), r.x(), r.y(), r.width(), r.height()};
  ByFormat<CopyOp>(dest->BitCount(), Pixels{dest->image_.bits(), dest->image_.bytesPerLine()}, src,
                   x, y, int(x0), int(y0), int(x1), int(y1));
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

  TurnedCopy& last = lastTurn_;
  const int bytesPerPixel = dest->BitCount() / 8;
  const bool sameCopy =
      last.valid && last.surface == dest && last.generation == dest->generation_ && last.x == x &&
      last.y == y && last.width == width && last.height == height && last.pattern == patternIndex &&
      last.steps == steps && last.cx == cx && last.cy == cy;
  uint32_t ground = 0;
  if (sameCopy && dest->UniformUnder(last.spans, ground) && ground == last.ground) {
    const uint8_t* from = last.pixels.data();
    for (int row = 0; row < dest->Height(); ++row) {
      const int lo = last.spans.Lo[row], hi = last.spans.Hi[row];
      if (lo >= hi) continue;
      const size_t n = size_t(hi - lo) * bytesPerPixel;
      std::memcpy(dest->image_.scanLine(row) + qsizetype{lo} * bytesPerPixel, from, n);
      from += n;
    }
    dest->Touched(last.spans);
    return;
  }

  Texels src{prepared_.constBits(), prepared_.bytesPerLine(), r.x(), r.y(), r.width(), r.height()};
  // Between frames the pattern drops out of the caches, and the turned walk over it defeats
  // the hardware's prefetching: one linear pass brings it back at streaming speed first.
  uint32_t sum = 0;
  for (int row = 0; row < src.height; ++row) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(src.Row(row));
    for (int k = 0; k < src.width * 4; k += 64) sum += bytes[k];
  }
  volatile uint32_t keep = sum;
  static_cast<void>(keep);
  RowSpans written;
  written.Reset(dest->Height());
  ByFormat<RotateOp>(dest->BitCount(), Pixels{dest->image_.bits(), dest->image_.bytesPerLine()},
                     src, p, written);
  last.valid = dest->UniformUnder(written, ground);
  if (last.valid) {
    last.surface = dest;
    last.generation = dest->generation_;
    last.x = x, last.y = y, last.width = width, last.height = height;
    last.pattern = patternIndex, last.steps = steps, last.cx = cx, last.cy = cy;
    last.ground = ground;
    last.spans = written;
    last.pixels.clear();
    for (int row = 0; row < dest->Height(); ++row) {
      const int lo = written.Lo[row], hi = written.Hi[row];
      if (lo >= hi) continue;
      const uint8_t* at = dest->image_.constScanLine(row) + qsizetype{lo} * bytesPerPixel;
      last.pixels.insert(last.pixels.end(), at, at + size_t(hi - lo) * bytesPerPixel);
    }
  }
  dest->Touched(written);
}

// ---- collection ----

TPictureCollectionItem* TPictureCollection::Add(const vcl::String& name, const QImage& picture) {
  items_.push_back(std::make_unique<TPictureCollectionItem>(name, picture));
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
