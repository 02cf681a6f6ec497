#include "dx/DXDraw.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <climits>
#include <cstring>

#include "dx/DXImageList.h"
#include "dx/DXPixel.h"
#include "vcl/Forms.h"

namespace dx {

namespace {

QImage::Format FormatFor(int bitCount) {
  switch (bitCount) {
    case 8:
      return QImage::Format_Indexed8;
    case 16:
      return QImage::Format_RGB16;
    case 24:
      return QImage::Format_BGR888;  // blue, green, red in memory, as pixel::Rgb888
    default:
      return QImage::Format_RGB32;
  }
}

bool SupportedBitCount(int bitCount) {
  return bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

QList<QRgb> Rgb332Table() {
  QList<QRgb> table(256);
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    table[i] = 0xFF000000u | pixel::Rgb332::Load(&v);
  }
  return table;
}

}  // namespace

// ---- surface ----

void TDirectDrawSurface::Create(int width, int height, int bitCount) {
  image_ = QImage(width, height, FormatFor(bitCount));
  if (bitCount == 8) image_.setColorTable(Rgb332Table());
  bitCount_ = bitCount;
  lost_ = false;
  ++generation_;
  uniform_ = false;
  drawn_.Reset(height);
  touched_.Reset(height);
  touchedAll_ = true;
  Fill(0);
}

void TDirectDrawSurface::Release() {
  image_ = QImage();
  bitCount_ = 0;
  lost_ = false;
  ++generation_;
  uniform_ = false;
  drawn_.Reset(0);
  touched_.Reset(0);
  touchedAll_ = true;
}

void TDirectDrawSurface::Fill(uint32_t rawColor) {
  if (!Usable()) return;
  const uint32_t raw = rawColor & (bitCount_ == 8 ? 0xFFu : bitCount_ == 16 ? 0xFFFFu : 0xFFFFFFu);
  if (uniform_ && raw == uniformValue_) {
    if (drawn_.Any) {
      for (int y = 0; y < image_.height(); ++y) FillRow(y, drawn_.Lo[y], drawn_.Hi[y], raw);
      if (!touchedAll_) touched_.Merge(drawn_);
    }
  } else {
    for (int y = 0; y < image_.height(); ++y) FillRow(y, 0, image_.width(), raw);
    touchedAll_ = true;
  }
  uniform_ = true;
  uniformValue_ = raw;
  drawn_.Reset(image_.height());
}

void TDirectDrawSurface::FillRow(int y, int x0, int x1, uint32_t raw) {
  if (x0 >= x1) return;
  uint8_t* row = image_.scanLine(y);
  const int n = x1 - x0;
  switch (bitCount_) {
    case 8:
      std::memset(row + x0, int(raw), size_t(n));
      break;
    case 16:
      std::fill_n(reinterpret_cast<uint16_t*>(row) + x0, n, uint16_t(raw));
      break;
    case 24:
      for (int x = x0; x < x1; ++x) pixel::Rgb888::Store(row + 3 * x, raw);
      break;
    default:
      std::fill_n(reinterpret_cast<uint32_t*>(row) + x0, n, 0xFF000000u | raw);
      break;
  }
}

void TDirectDrawSurface::Touched(const QRect& r) {
  if (r.isEmpty()) return;
  if (uniform_) drawn_.Add(r);
  if (!touchedAll_) touched_.Add(r);
}

void TDirectDrawSurface::Touched(const RowSpans& spans) {
  if (uniform_) drawn_.Merge(spans);
  if (!touchedAll_) touched_.Merge(spans);
}

bool TDirectDrawSurface::UniformUnder(const RowSpans& spans, uint32_t& value) const {
  if (!uniform_ || drawn_.Intersects(spans)) return false;
  value = uniformValue_;
  return true;
}

QRgb TDirectDrawSurface::Pixel(int x, int y) const {
  if (image_.isNull() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0;
  const uint8_t* row = image_.constScanLine(y);
  uint32_t rgb;
  switch (bitCount_) {
    case 8:
      rgb = pixel::Rgb332::Load(row + x);
      break;
    case 16:
      rgb = pixel::Rgb565::Load(row + 2 * x);
      break;
    case 24:
      rgb = pixel::Rgb888::Load(row + 3 * x);
      break;
    default:
      rgb = pixel::Xrgb8888::Load(row + 4 * x);
      break;
  }
  return 0xFF000000u | rgb;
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
  SetColor(Color());
}

TDXDraw::~TDXDraw() {
  std::vector<TDXImageList*> lists;
  lists.swap(imageLists_);
  for (TDXImageList* list : lists) list->DXDrawDestroyed();
}

void TDXDraw::SetSurfaceWidth(int width) {
  surfaceWidth_ = width;
  if (initialized_ && width > 0 && width != surface_.Width()) {
    bool lost = surface_.lost_;
    surface_.Create(width, surface_.Height(), surface_.BitCount());
    surface_.lost_ = lost;
  }
}

void TDXDraw::SetSurfaceHeight(int height) {
  surfaceHeight_ = height;
  if (initialized_ && height > 0 && height != surface_.Height()) {
    bool lost = surface_.lost_;
    surface_.Create(surface_.Width(), height, surface_.BitCount());
    surface_.lost_ = lost;
  }
}

void TDXDraw::Initialize() {
  const int bits = Display.BitCount;
  if (!SupportedBitCount(bits)) {
    throw vcl::Exception("Display.BitCount " + std::to_string(bits) +
                         " is not supported: the drawing surface takes 8, 16, 24 or 32 bits "
                         "per pixel");
  }
  const int w = AutoSize ? Width() : surfaceWidth_;
  const int h = AutoSize ? Height() : surfaceHeight_;
  if (w <= 0 || h <= 0) {
    throw vcl::Exception("The drawing surface cannot be created with a size of " +
                         std::to_string(w) + " x " + std::to_string(h));
  }
  Finalize();
  surface_.Create(w, h, bits);
  surfaceWidth_ = w;
  surfaceHeight_ = h;
  screenLost_ = false;
  restorable_ = true;
  initialized_ = true;
  for (TDXImageList* list : imageLists_) list->Prepare();
}

void TDXDraw::Finalize() {
  if (!initialized_) return;
  initialized_ = false;
  screenLost_ = false;
  surface_.Release();
  front_ = QImage();
  for (TDXImageList* list : imageLists_) list->Release(true);
  if (Widget()) Widget()->update();
}

bool TDXDraw::CanDraw() {
  if (!initialized_ || surface_.Image().isNull()) return false;
  if (screenLost_ && !Restore()) return false;
  return !screenLost_ && surface_.Usable();
}

bool TDXDraw::Restore() {
  if (!restorable_) return false;
  screenLost_ = false;
  surface_.lost_ = false;
  for (TDXImageList* list : imageLists_) list->Prepare();
  if (OnRestoreSurface) OnRestoreSurface(this);
  return true;
}

void TDXDraw::SimulateSurfaceLoss(bool restorable) {
  restorable_ = restorable;
  if (!initialized_) return;
  screenLost_ = true;
  surface_.lost_ = true;
  for (TDXImageList* list : imageLists_) list->Release(false);
}

void TDXDraw::Present() {
  if (!initialized_ || screenLost_ || !surface_.Usable()) return;
  const QImage& back = surface_.Image();
  QRegion changed;
  if (front_.size() != back.size() || front_.format() != back.format()) {
    front_ = QImage(back.size(), back.format());
    if (back.format() == QImage::Format_Indexed8) front_.setColorTable(back.colorTable());
    std::memcpy(front_.bits(), back.constBits(), static_cast<size_t>(back.sizeInBytes()));
    changed = front_.rect();
  } else if (surface_.touchedAll_ || surface_.touched_.Any) {
    // Rows that changed are gathered in bands of a few rows for the repaint.
    constexpr int kBand = 8;
    const RowSpans& touched = surface_.touched_;
    for (int y0 = 0; y0 < back.height(); y0 += kBand) {
      int lo = INT_MAX, hi = INT_MIN;
      const int y1 = std::min(back.height(), y0 + kBand);
      for (int y = y0; y < y1; ++y) {
        const auto [x0, x1] = surface_.touchedAll_ ? std::pair(0, back.width())
                                                   : std::pair(touched.Lo[y], touched.Hi[y]);
        if (x0 >= x1) continue;
        const auto [c0, c1] = UpdateFrontRow(back, front_, y, x0, x1);
        if (c0 < c1) lo = std::min(lo, c0), hi = std::max(hi, c1);
      }
      if (lo < hi) changed += QRect(lo, y0, hi - lo, y1 - y0);
    }
  }
  surface_.touched_.Reset(back.height());
  surface_.touchedAll_ = false;
  // Painting reads only the screen copy, so a frame being composed on the off-screen surface
  // is never seen; only what changed is painted again.
  if (Widget() && !changed.isEmpty()) Widget()->update(changed.translated(FrameOrigin()));
}

std::pair<int, int> TDXDraw::UpdateFrontRow(const QImage& back, QImage& front, int y, int x0,
                                            int x1) {
  const int bytesPerPixel = back.depth() / 8;
  const uint8_t* b = back.constScanLine(y) + qsizetype{x0} * bytesPerPixel;
  uint8_t* f = front.scanLine(y) + qsizetype{x0} * bytesPerPixel;
  const qsizetype bytes = qsizetype{x1 - x0} * bytesPerPixel;
  if (std::memcmp(b, f, static_cast<size_t>(bytes)) == 0) return {0, 0};
  qsizetype l = 0, r = bytes;
  while (l + 8 <= r && std::memcmp(b + l, f + l, 8) == 0) l += 8;
  while (l < r && b[l] == f[l]) ++l;
  while (r - 8 >= l && std::memcmp(b + r - 8, f + r - 8, 8) == 0) r -= 8;
  while (r > l && b[r - 1] == f[r - 1]) --r;
  std::memcpy(f + l, b + l, static_cast<size_t>(r - l));
  return {x0 + static_cast<int>(l / bytesPerPixel),
          x0 + static_cast<int>((r - 1) / bytesPerPixel) + 1};
}

QPoint TDXDraw::FrameOrigin() const {
  if (!Widget() || front_.isNull()) return QPoint();
  return QPoint((Widget()->width() - front_.width()) / 2,
                (Widget()->height() - front_.height()) / 2);
}

void TDXDraw::Paint(QPainter& painter) {
  if (!Widget()) return;
  // The widget paints opaquely: the frame, and the control's colour around it.
  QRegion ground(Widget()->rect());
  if (!front_.isNull()) {
    const QPoint origin = FrameOrigin();
    painter.drawImage(origin, front_);
    ground -= QRect(origin, front_.size());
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
  if (!AutoInitialize || initialized_) return;
  try {
    Initialize();
  } catch (const std::exception& e) {
    vcl::ShowException(e);
  }
}

void TDXDraw::AddImageList(TDXImageList* list) {
  if (std::find(imageLists_.begin(), imageLists_.end(), list) == imageLists_.end()) {
    imageLists_.push_back(list);
  }
}

void TDXDraw::RemoveImageList(TDXImageList* list) {
  imageLists_.erase(std::remove(imageLists_.begin(), imageLists_.end(), list), imageLists_.end());
}

}  // namespace dx
