/*
 * Draws frames off screen and passes only the changed pixels on to a window. A frame starts with a
 * fill, pictures are blended over it, and Present hands the difference to the presenter. The
 * surface tracks three areas: what was drawn since the fill, what the fill has yet to erase, and
 * what has not been presented yet. A fill with an unchanged value erases nothing itself; that
 * waits until the pixels are needed, so a picture drawn again in the same place can stay.
 * Initialize must succeed before Present does anything, and repaints use the same surface once a
 * frame was presented.
 */
#include "dx/DXDraw.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dx/DXImageList.h"
#include "vcl/Forms.h"

namespace dx {

namespace {

// Copies the `part` of `from` to `at` in `to`, an image of the same format.
void CopyPixels(const QImage& from, const QRect& part, QImage& to, QPoint at) {
  // Nothing is clipped here, so both rectangles must lie inside their images; Blend copies only
  // after OnFill found the bounds within the surface. Rows are copied singly because images of
  // different widths have different strides.
  const int bytesPerPixel = from.depth() / 8;
  for (int y = 0; y < part.height(); ++y) {
    std::memcpy(to.scanLine(at.y() + y) + qsizetype{at.x()} * bytesPerPixel,
                from.constScanLine(part.top() + y) + qsizetype{part.left()} * bytesPerPixel,
                size_t(part.width()) * bytesPerPixel);
  }
}

QImage::Format FormatFor(int bitCount) {
  return bitCount == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
}

bool SupportedBitCount(int bitCount) { return bitCount == 16 || bitCount == 32; }

}  // namespace

// ---- surface ----

void TDirectDrawSurface::Create(int width, int height, int bitCount) {
  image_ = QImage(width, height, FormatFor(bitCount));
  bitCount_ = bitCount;
  // A new QImage holds undefined pixels. With the flag cleared, Fill writes them all even if
  // uniformValue_ is still 0 from an earlier surface.
  uniform_ = false;
  Fill(0);
}

void TDirectDrawSurface::Release() {
  image_ = QImage();
  bitCount_ = 0;
  uniform_ = false;
  drawn_ = dirty_ = pending_ = QRegion();
  stamps_.clear();
  lastStamps_.clear();
  dirtyAll_ = true;
}

void TDirectDrawSurface::Fill(uint32_t rawColor) {
  if (!Usable()) return;
  // At 32 bits the top byte is dropped, so 0xFF102030 and 0x00102030 count as the same fill.
  const uint32_t raw = rawColor & (bitCount_ == 16 ? 0xFFFFu : 0xFFFFFFu);
  if (uniform_ && raw == uniformValue_) {
    // Added to, not replaced: areas an earlier fill left pending and nothing has settled since
    // still hold old pixels.
    pending_ += drawn_;
    lastStamps_.swap(stamps_);
  } else {
    FillRect(image_, image_.rect(), raw);
    pending_ = QRegion();
    lastStamps_.clear();
    dirtyAll_ = true;
  }
  stamps_.clear();
  uniform_ = true;
  uniformValue_ = raw;
  drawn_ = QRegion();
}

void TDirectDrawSurface::FillRect(QImage& image, const QRect& r, uint32_t raw) const {
  // Every raw value of 16 and 32 bits is what exactly one colour is stored as.
  const QRgb colour =
      bitCount_ == 16
          ? QImage(reinterpret_cast<const uchar*>(&raw), 1, 1, QImage::Format_RGB16).pixel(0, 0)
          : 0xFF000000u | raw;
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(r, QColor::fromRgb(colour));
}

void TDirectDrawSurface::Settle(const QRect& r) const {
  if (pending_.isEmpty()) return;
  const QRegion due = pending_ & r;
  for (const QRect& part : due) FillRect(image_, part, uniformValue_);
  pending_ -= due;
  // Erased pixels count as changed only here, when they are really written; a picture left
  // standing never reaches the dirty region.
  if (!dirtyAll_) dirty_ += due;
}

void TDirectDrawSurface::Blend(QPoint at, const QImage& picture, const QRect& from, uint64_t key,
                               Composed* composed) {
  const QRect bounds(at, from.size());
  if (!Usable() || bounds.isEmpty()) return;
  bool again = false;
  const bool onFill = OnFill(bounds, key, &again);
  if (again) return;
  // Qt blends each pixel by its own value and the ground's, so composing apart gives what
  // blending in place gives.
  if (!onFill || composed == nullptr) {
    Paint(bounds, [&](QPainter& p) { p.drawImage(at, picture, from); });
    // Recorded after painting, because Touched clears the whole mark of stamps it overlaps and
    // would clear this one too.
    if (onFill) stamps_.push_back({bounds, key, true});
    return;
  }
  Composed& c = *composed;
  if (c.key != key || c.ground != uniformValue_ || c.size != bounds.size() ||
      c.image.format() != image_.format()) {
    if (c.image.format() != image_.format() || c.image.width() < bounds.width() ||
        c.image.height() < bounds.height()) {
      // The buffer never shrinks in either direction: one of 40 x 20 asked to hold 30 x 50 becomes
      // 40 x 50. That is why c.size is kept apart from the image's own size.
      c.image = QImage(bounds.size().expandedTo(c.image.size()), image_.format());
    }
    const QRect part(QPoint(), bounds.size());
    FillRect(c.image, part, uniformValue_);
    QPainter painter(&c.image);
    PaintInBands(painter, part, [&](QPainter& p) { p.drawImage(QPoint(), picture, from); });
    c.size = bounds.size();
    c.key = key;
    c.ground = uniformValue_;
  }
  CopyPixels(c.image, QRect(QPoint(), bounds.size()), image_, bounds.topLeft());
  pending_ -= bounds;  // the copy wrote every pixel there
  Touched(bounds);
  stamps_.push_back({bounds, key, true});
}

bool TDirectDrawSurface::OnFill(const QRect& bounds, uint64_t key, bool* again) {
  // True does not mean the pixels already hold the fill's value, as some may still be pending. The
  // caller must settle them or overwrite them all.
  const bool onFill = uniform_ && image_.rect().contains(bounds) && !drawn_.intersects(bounds);
  *again = onFill && QRegion(bounds).subtracted(pending_).isEmpty() &&
           std::any_of(lastStamps_.begin(), lastStamps_.end(), [&](const Stamp& s) {
             return s.whole && s.rect == bounds && s.key == key;
           });
  if (*again) {
    // The old pixels are now this frame's: out of pending_ so that no settling erases them, into
    // drawn_ so that the next equal fill does. They did not change, so dirty_ stays as it is.
    pending_ -= bounds;
    drawn_ += bounds;
    stamps_.push_back({bounds, key, true});
  }
  return onFill;
}

void TDirectDrawSurface::Touched(const QRect& r) {
  if (uniform_) drawn_ += r;
  if (!dirtyAll_) dirty_ += r;
  for (Stamp& s : stamps_) s.whole = s.whole && !s.rect.intersects(r);
}

QRgb TDirectDrawSurface::Pixel(int x, int y) const {
  if (!image_.valid(x, y)) return 0;
  // This settles the whole surface, so pictures still pending are erased and must be drawn anew if
  // they come later in the frame.
  Settle(image_.rect());
  return image_.pixel(x, y);
}

// ---- widget ----

// Shows the last presented frame; initialises the component on first show when asked to.
class DXDrawWidget : public vcl::ControlWidget {
 public:
  explicit DXDrawWidget(TDXDraw* draw) : vcl::ControlWidget(draw, nullptr), draw_(draw) {}

 protected:
  void showEvent(QShowEvent* e) override {
    vcl::ControlWidget::showEvent(e);
    draw_->Shown();
  }

 private:
  TDXDraw* draw_;
};

// ---- component ----

TDXDraw::TDXDraw(vcl::TComponent* owner) : vcl::TWinControl(owner) {
  SetWidget(new DXDrawWidget(this));
  Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
  presenter_ = new vcl::DirectPresenter(Widget());
  SetColor(Color());
}

TDXDraw::~TDXDraw() {
  std::vector<TDXImageList*> lists;
  // Each list forgets this component here, so its own destructor will not call RemoveImageList on
  // a destroyed object.
  lists.swap(imageLists_);
  for (TDXImageList* list : lists) list->DXDrawDestroyed();
}

void TDXDraw::SetSurfaceWidth(int width) {
  surfaceWidth_ = width;
  if (initialized_ && width > 0) ResizeSurface(width, surface_.Height());
}

void TDXDraw::SetSurfaceHeight(int height) {
  surfaceHeight_ = height;
  if (initialized_ && height > 0) ResizeSurface(surface_.Width(), height);
}

void TDXDraw::ResizeSurface(int width, int height) {
  if (width == surface_.Width() && height == surface_.Height()) return;
  surface_.Create(width, height, surface_.BitCount());
  // The new surface is blank, so until the next Present the control paints only its colour.
  presented_ = false;
}

void TDXDraw::Initialize() {
  const int bits = Display.BitCount;
  if (!SupportedBitCount(bits)) {
    throw vcl::Exception("Display.BitCount " + std::to_string(bits) +
                         " is not supported: the drawing surface takes 16 or 32 bits per pixel");
  }
  const int w = AutoSize ? Width() : surfaceWidth_;
  const int h = AutoSize ? Height() : surfaceHeight_;
  if (w <= 0 || h <= 0) {
    throw vcl::Exception("The drawing surface cannot be created with a size of " +
                         std::to_string(w) + " x " + std::to_string(h));
  }
  // The old surface is given up only after the checks, so a refused bit count or size leaves a
  // running component as it was.
  Finalize();
  surface_.Create(w, h, bits);
  surfaceWidth_ = w;
  surfaceHeight_ = h;
  initialized_ = true;
  for (TDXImageList* list : imageLists_) list->Prepare();
}

void TDXDraw::Finalize() {
  if (!initialized_) return;
  initialized_ = false;
  surface_.Release();
  presented_ = false;
  for (TDXImageList* list : imageLists_) list->Release();
  if (Widget()) Widget()->update();
}

void TDXDraw::Present() {
  if (!initialized_) return;
  // Image() must come before dirty_ is read: it settles the remaining fill, which adds the erased
  // areas to dirty_.
  const QImage& frame = surface_.Image();
  const QRegion changed =
      surface_.dirtyAll_ || !presented_ ? QRegion(frame.rect()) : surface_.dirty_;
  surface_.dirty_ = QRegion();
  surface_.dirtyAll_ = false;
  presented_ = true;
  // Only what changed is shown again, put straight into the window where it can be; a whole
  // frame comes seldom (the first, a new fill colour).
  if (presenter_ && !changed.isEmpty()) {
    presenter_->Show(frame, FrameOrigin(), changed.translated(FrameOrigin()),
                     changed == QRegion(frame.rect()));
  }
}

void TDXDraw::SetVisible(bool visible) {
  if (visible && !windowAsked_ && presenter_ && Widget()) {
    windowAsked_ = true;
    presenter_->TakeWindow([this](const QRegion& lost) {
      if (presented_ && presenter_) presenter_->Show(surface_.Image(), FrameOrigin(), lost, true);
    });
  }
  vcl::TWinControl::SetVisible(visible);
}

QPoint TDXDraw::FrameOrigin() const {
  if (!Widget()) return QPoint();
  // A surface larger than the control gives a negative origin and is cropped on both sides: 300
  // against 400 gives -50.
  return QPoint((Widget()->width() - surface_.Width()) / 2,
                (Widget()->height() - surface_.Height()) / 2);
}

void TDXDraw::Paint(QPainter& painter) {
  if (!Widget()) return;
  // The widget paints opaquely: the frame, and the control's colour around it.
  QRegion ground(Widget()->rect());
  if (presented_) {
    const QImage& image = surface_.Image();
    const QRect frame(FrameOrigin(), image.size());
    PaintInBands(painter, frame, [&](QPainter& p) { p.drawImage(frame.topLeft(), image); });
    ground -= frame;
  }
  const QColor colour = vcl::ToQColor(Color());
  for (const QRect& r : ground) painter.fillRect(r, colour);
}

void TDXDraw::ColorChanged() {
  if (!Widget()) return;
  QPalette pal = Widget()->palette();
  pal.setColor(QPalette::Window, vcl::ToQColor(Color()));
  Widget()->setPalette(pal);
  Widget()->setAutoFillBackground(false);
  Widget()->update();
}

void TDXDraw::Shown() {
  // This runs at every show, so a component finalised while hidden is initialised again when next
  // shown.
  if (!AutoInitialize || initialized_) return;
  // Qt does not support exceptions leaving an event handler, so a failure is reported here. After
  // a refused format or size the next show tries again.
  try {
    Initialize();
  } catch (const std::exception& e) {
    vcl::ShowException(e);
  }
}

void TDXDraw::AddImageList(TDXImageList* list) {
  // A list bound twice is kept once, so Initialize prepares it once and one removal is enough.
  if (std::find(imageLists_.begin(), imageLists_.end(), list) == imageLists_.end()) {
    imageLists_.push_back(list);
  }
}

void TDXDraw::RemoveImageList(TDXImageList* list) {
  imageLists_.erase(std::remove(imageLists_.begin(), imageLists_.end(), list), imageLists_.end());
}

}  // namespace dx
