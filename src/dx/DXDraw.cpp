#include "dx/DXDraw.h"

#include <QPainter>
#include <algorithm>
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
  Fill(0);
}

void TDirectDrawSurface::Release() {
  image_ = QImage();
  bitCount_ = 0;
  lost_ = false;
}

void TDirectDrawSurface::Fill(uint32_t rawColor) {
  if (!Usable()) return;
  const int w = image_.width(), h = image_.height();
  switch (bitCount_) {
    case 8:
      for (int y = 0; y < h; ++y) std::memset(image_.scanLine(y), rawColor & 0xFF, w);
      break;
    case 16: {
      const uint16_t v = static_cast<uint16_t>(rawColor);
      for (int y = 0; y < h; ++y) {
        std::fill_n(reinterpret_cast<uint16_t*>(image_.scanLine(y)), w, v);
      }
      break;
    }
    case 24: {
      uint8_t* first = image_.scanLine(0);
      for (int x = 0; x < w; ++x) pixel::Rgb888::Store(first + 3 * x, rawColor);
      for (int y = 1; y < h; ++y) std::memcpy(image_.scanLine(y), first, 3 * w);
      break;
    }
    default: {
      const uint32_t v = 0xFF000000u | rawColor;
      for (int y = 0; y < h; ++y) {
        std::fill_n(reinterpret_cast<uint32_t*>(image_.scanLine(y)), w, v);
      }
      break;
    }
  }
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
  if (front_.size() != back.size() || front_.format() != back.format()) {
    front_ = QImage(back.size(), back.format());
    if (back.format() == QImage::Format_Indexed8) front_.setColorTable(back.colorTable());
  }
  // The one copy of the frame; painting reads only this copy, so a frame being composed on
  // the off-screen surface is never seen.
  std::memcpy(front_.bits(), back.constBits(), static_cast<size_t>(back.sizeInBytes()));
  if (Widget()) Widget()->update();
}

void TDXDraw::Paint(QPainter& painter) {
  if (front_.isNull() || !Widget()) return;
  const int x = (Widget()->width() - front_.width()) / 2;
  const int y = (Widget()->height() - front_.height()) / 2;
  painter.drawImage(QPoint(x, y), front_);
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
  imageLists_.erase(std::remove(imageLists_.begin(), imageLists_.end(), list),
                    imageLists_.end());
}

}  // namespace dx
