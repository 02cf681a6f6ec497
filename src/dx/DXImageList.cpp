#include "dx/DXImageList.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>

namespace dx {

namespace {

uint32_t RgbOf(vcl::TColor color) {  // $BBGGRR to 0xRRGGBB
  uint32_t c = static_cast<uint32_t>(color);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Narrows [first, last] of row y of a premultiplied picture to its first and last texels that
// are not transparent; false when there are none.
bool RowInk(const QImage& picture, int y, int& first, int& last) {
  const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
  while (first <= last && row[first] == 0) ++first;
  if (first > last) return false;
  while (row[last] == 0) --last;
  return true;
}

// Reads one byte of each cache line of a picture, in order. A turn samples its picture out of
// order, which from memory gone cold while the program slept between frames costs much more
// than reading it in order first (a frame of the walk from emptied caches: 445 µs without,
// 230 µs with).
volatile uchar readAhead;  // what the reads gave, so that they are made
void ReadAhead(const QImage& picture) {
  const uchar* bits = picture.constBits();
  const qsizetype bytes = picture.sizeInBytes();
  uchar any = 0;
  for (qsizetype i = 0; i < bytes; i += 64) any |= bits[i];
  readAhead = any;
}

// Names what a picture holds at one time, never the same twice, so that a composed copy is
// never taken for another.
uint64_t NextContentKey() {
  static uint64_t last = 0;
  return ++last;
}

}  // namespace

QTransform TurnTransform(int x, int y, int width, int height, double cx, double cy, int angle) {
  const int steps = ((angle % 256) + 256) % 256;
  return QTransform::fromTranslate(-cx * width, -cy * height) *
         QTransform().rotate(steps * 360.0 / 256.0) * QTransform::fromTranslate(x, y);
}

// ---- item ----

TPictureCollectionItem::TPictureCollectionItem(const vcl::String& name, const QImage& picture)
    : Name(name), picture_(picture) {}

void TPictureCollectionItem::SetPicture(const QImage& picture) {
  picture_ = picture;
  if (Prepared()) Prepare();
}

bool TPictureCollectionItem::PatternRect(int patternIndex, QRect& rect) const {
  if (patternIndex != 0 || picture_.isNull()) return false;
  rect = picture_.rect();
  return true;
}

namespace {

// A picture as read from its file, blue, green and red bytes, made premultiplied and keyed in
// one pass: Qt's conversion and a keying pass cost the menu's two pictures 5.3 M instructions,
// this 2.0 M.
QImage KeyedFromBgr(const QImage& bgr, bool transparent, uint32_t key) {
  QImage keyed(bgr.size(), QImage::Format_ARGB32_Premultiplied);
  const int width = bgr.width();
  for (int y = 0; y < bgr.height(); ++y) {
    const uchar* from = bgr.constScanLine(y);
    auto* to = reinterpret_cast<uint32_t*>(keyed.scanLine(y));
    for (int x = 0; x < width; ++x, from += 3) {
      const uint32_t rgb = uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
      to[x] = transparent && rgb == key ? 0 : 0xff000000u | rgb;
    }
  }
  return keyed;
}

}  // namespace

void TPictureCollectionItem::Prepare() {
  if (picture_.isNull()) {
    prepared_ = QImage();
    return;
  }
  if (picture_.format() == QImage::Format_BGR888) {
    prepared_ = KeyedFromBgr(picture_, Transparent, RgbOf(TransparentColor));
  } else {
    // An opaque picture is its own premultiplied form, so it is converted once and keyed there.
    const bool opaque = !picture_.hasAlphaChannel();
    QImage keyed = picture_.convertToFormat(opaque ? QImage::Format_ARGB32_Premultiplied
                                                   : QImage::Format_ARGB32);
    if (Transparent) {
      const uint32_t key = RgbOf(TransparentColor);
      const int width = keyed.width();
      for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(keyed.scanLine(y));
        std::replace_if(
            row, row + width, [key](uint32_t p) { return (p & 0xFFFFFF) == key; }, 0u);
      }
    }
    prepared_ =
        opaque ? std::move(keyed) : keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  quarter_ = QImage();
  inkPattern_ = QRect();
  reach_ = Reach();
  turned_ = TurnedCopy();
  plainComposed_ = TDirectDrawSurface::Composed();
  plainKey_ = 0;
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
  // The transparent around the ink draws nothing, so only the ink is drawn.
  const QRect ink = InkOf(r);
  if (ink.isEmpty()) return;
  const QPoint at(std::clamp(x, -r.width(), dest->Width()) + ink.left() - r.left(),
                  std::clamp(y, -r.height(), dest->Height()) + ink.top() - r.top());
  if (plainKey_ == 0 || plainPattern_ != patternIndex) {
    plainKey_ = NextContentKey();
    plainPattern_ = patternIndex;
  }
  dest->Blend(at, prepared_, ink, plainKey_, &plainComposed_);
}

void TPictureCollectionItem::DrawRotate(TDirectDrawSurface* dest, int x, int y, int width,
                                        int height, int patternIndex, double cx, double cy,
                                        int angle) {
  QRect r;
  if (width <= 0 || height <= 0 || !ReadyFor(dest) || !PatternRect(patternIndex, r)) return;
  // Only the pattern's ink is turned: the transparent around it would add nothing.
  const QRect ink = InkOf(r);
  if (ink.isEmpty()) return;
  const QSizeF scale(double(width) / r.width(), double(height) / r.height());
  const QTransform t = QTransform::fromScale(scale.width(), scale.height()) *
                       TurnTransform(x, y, width, height, cx, cy, angle);
  const QRectF inkInPattern = QRectF(ink.translated(-r.topLeft()));
  // The turned rectangle's bounds, a pixel wider for the blended edge. The button is turned on
  // them, in bands of rows counted from their top, whatever part of it is kept: where the
  // drawing and a band start decides how Qt rounds each sample.
  const QRect surface(0, 0, dest->Width(), dest->Height());
  const QRect bounds =
      (t.mapRect(inkInPattern).adjusted(-1, -1, 1, 1) & QRectF(surface)).toAlignedRect() & surface;
  // Only what lies no farther from the turning point than the ink reaches can hold ink.
  const double reach = InkReach(r, ink, scale, QPointF(cx * width, cy * height)) + 2 +
                       2 * std::max(scale.width(), scale.height());
  const QRect inked = QRectF(x - reach, y - reach, 2 * reach, 2 * reach).toAlignedRect() & bounds;
  if (inked.isEmpty()) return;
  TurnedCopy& turn = turned_;
  if (turn.bounds != bounds || turn.ink != ink || turn.transform != t || turn.generation == 0) {
    turn.bounds = bounds, turn.ink = ink, turn.transform = t;
    turn.generation = NextContentKey();
    turn.drawn = false;
  }
  // Within about 7 degrees of a quarter turn Qt samples each pixel on its slow path (5.5 M
  // instructions a frame against 1.1 M elsewhere), so there the button is turned from the
  // picture turned by a quarter, by the rest of the angle. Its samples round a little
  // differently: at most 11 levels a channel at 32 bits, 17 at 16.
  const QImage* picture = &prepared_;
  QTransform toSurface = t;
  QPointF at = inkInPattern.topLeft();
  QRect from = ink;
  if (std::abs(t.m11()) < scale.width() / 8) {
    if (quarter_.isNull()) quarter_ = prepared_.transformed(QTransform().rotate(90));
    // A point (qx, qy) of the quarter-turned picture is the point (qy, h - qx) of the
    // pattern, h the picture's height.
    const int h = prepared_.height();
    toSurface = QTransform(0, -1, 1, 0, 0, h) * t;
    picture = &quarter_;
    from = QRect(h - 1 - ink.bottom(), ink.left(), ink.height(), ink.width());
    at = from.topLeft();
  }
  // Painted with (0, 0) at the bounds' top-left, in bands counted from there.
  const QRect within = inked.translated(-bounds.topLeft());
  auto draw = [&](QPainter& p) {
    ReadAhead(*picture);
    PaintInBands(p, QRect(QPoint(), bounds.size()), [&](QPainter& painter) {
      painter.setClipRect(QRect(0, within.top(), bounds.width(), within.height()),
                          Qt::IntersectClip);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.setTransform(toSurface * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
      painter.drawImage(at, *picture, from);
    });
  };
  if (dest->BitCount() == 32) {
    // Turned straight onto the surface: no copy to clear, write and blend again (a frame of
    // the walk 0.92 M instructions through a copy, 0.85 M without; every pixel the same).
    dest->PaintPicture(inked, turn.generation, bounds.topLeft(), draw);
    return;
  }
  // Onto 16-bit surfaces Qt blends a premultiplied copy much faster than it resamples: the
  // button is turned once onto the transparent, then blended, and a button that did not turn
  // since the frame before is left standing.
  if (!turn.drawn) {
    // One buffer serves every angle, so frames that turn the button allocate nothing.
    if (turn.image.width() < bounds.width() || turn.image.height() < bounds.height()) {
      turn.image =
          QImage(bounds.size().expandedTo(turn.image.size()), QImage::Format_ARGB32_Premultiplied);
    }
    QPainter p(&turn.image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(within, Qt::transparent);
    draw(p);
    turn.drawn = true;
  }
  // A turned copy seldom stands anywhere but where it was turned for, so none is composed.
  dest->Blend(inked.topLeft(), turn.image, within, turn.generation);
}

double TPictureCollectionItem::InkReach(const QRect& pattern, const QRect& ink, QSizeF scale,
                                        QPointF centre) {
  Reach& k = reach_;
  if (k.ink == ink && k.scale == scale && k.centre == centre) return k.length;
  // The farthest corner of an ink texel from the turning point, in the scaled pattern. In a
  // row it is a corner of the first or the last ink texel.
  double farthest = 0;
  auto consider = [&](int x, int y) {
    const double left = (x - pattern.left()) * scale.width() - centre.x();
    const double top = (y - pattern.top()) * scale.height() - centre.y();
    const double dx = std::max(std::abs(left), std::abs(left + scale.width()));
    const double dy = std::max(std::abs(top), std::abs(top + scale.height()));
    farthest = std::max(farthest, dx * dx + dy * dy);
  };
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    int first = ink.left(), last = ink.right();
    if (!RowInk(prepared_, y, first, last)) continue;
    consider(first, y);
    consider(last, y);
  }
  k = Reach{ink, scale, centre, std::sqrt(farthest)};
  return k.length;
}

QRect TPictureCollectionItem::InkOf(const QRect& pattern) {
  if (pattern == inkPattern_) return ink_;
  // The texels that are not transparent, with a transparent texel around them for the
  // blended edge.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (int y = pattern.top(); y <= pattern.bottom(); ++y) {
    int first = pattern.left(), last = pattern.right();
    if (!RowInk(prepared_, y, first, last)) continue;
    left = std::min(left, first), right = std::max(right, last);
    top = std::min(top, y), bottom = y;
  }
  inkPattern_ = pattern;
  ink_ = top > bottom
             ? QRect()
             : QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1) & pattern;
  return ink_;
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
    Release();
  }
  dxDraw_ = dxDraw;
  if (dxDraw_ != nullptr) {
    dxDraw_->AddImageList(this);
    if (CanPrepare()) Prepare();
  }
}

bool TDXImageList::CanPrepare() const {
  return dxDraw_ != nullptr && dxDraw_->initialized_;
}

void TDXImageList::Prepare() {
  for (int i = 0; i < items_.Count(); ++i) items_[i]->Prepare();
}

void TDXImageList::Release() {
  for (int i = 0; i < items_.Count(); ++i) items_[i]->Release();
}

void TDXImageList::DXDrawDestroyed() {
  dxDraw_ = nullptr;
  Release();
}

}  // namespace dx
