#pragma once
// The scene component: an off-screen drawing surface in a chosen pixel format, presented in
// one copy on a window control. Stands in for the DirectDraw component of the scene.
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vcl/Controls.h"

namespace dx {

// For each row of a surface, the columns [Lo, Hi) that hold something; empty rows have
// Lo >= Hi.
struct RowSpans {
  std::vector<int> Lo, Hi;
  bool Any = false;

  void Reset(int rows) {
    Lo.assign(rows, INT32_MAX);
    Hi.assign(rows, INT32_MIN);
    Any = false;
  }
  void Add(int y, int x0, int x1) {
    if (x0 >= x1) return;
    Lo[y] = std::min(Lo[y], x0);
    Hi[y] = std::max(Hi[y], x1);
    Any = true;
  }
  void Add(const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) Add(y, r.left(), r.right() + 1);
  }
  void Merge(const RowSpans& o) {
    if (!o.Any) return;
    for (size_t y = 0; y < Lo.size(); ++y) Add(int(y), o.Lo[y], o.Hi[y]);
  }
  bool Intersects(const RowSpans& o) const {
    if (!Any || !o.Any) return false;
    for (size_t y = 0; y < Lo.size() && y < o.Lo.size(); ++y) {
      if (std::max(Lo[y], o.Lo[y]) < std::min(Hi[y], o.Hi[y])) return true;
    }
    return false;
  }
};

class TDXDraw;
class TDXImageList;
class TPictureCollectionItem;

// A drawing surface of 8 (RGB 3-3-2), 16 (RGB 5-6-5), 24 or 32 bits per pixel. It is usable
// while it exists and is not lost; every operation on an unusable surface does nothing.
class TDirectDrawSurface {
 public:
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  int BitCount() const { return bitCount_; }
  bool Usable() const { return !image_.isNull() && !lost_; }

  // Sets every pixel to the raw device value (its low BitCount bits).
  void Fill(uint32_t rawColor);

  // The colour of a pixel as the screen shows it; 0 outside the surface.
  QRgb Pixel(int x, int y) const;
  // The pixels in their device format.
  const QImage& Image() const { return image_; }

 private:
  friend class TDXDraw;
  friend class TPictureCollectionItem;
  void Create(int width, int height, int bitCount);
  void Release();
  void FillRow(int y, int x0, int x1, uint32_t raw);
  // Drawing wrote into these pixels (within the surface).
  void Touched(const QRect& r);
  void Touched(const RowSpans& spans);
  // Whether every pixel under `spans` holds the value of the last fill; answers that value.
  bool UniformUnder(const RowSpans& spans, uint32_t& value) const;

  QImage image_;
  int bitCount_ = 0;
  bool lost_ = false;
  uint64_t generation_ = 0;  // a new one for every new set of pixels
  // Frames are a fill followed by a few pictures. While `uniform_`, every pixel outside
  // `drawn_` holds `uniformValue_`, so a fill of the same value rewrites only `drawn_`.
  bool uniform_ = false;
  uint32_t uniformValue_ = 0;
  RowSpans drawn_;
  // Written since the screen copy was last brought level (all of it while `touchedAll_`).
  RowSpans touched_;
  bool touchedAll_ = true;
};

// The display the component was designed for. In a window only BitCount, the pixel format of
// the surfaces, is used; Width stays the scene's design width.
struct TDXDrawDisplay {
  int Width = 800;
  int Height = 600;
  int BitCount = 16;
  bool FixedBitCount = true;
  bool FixedRatio = true;
  bool FixedSize = false;
};

class TDXDraw : public vcl::TWinControl {
 public:
  explicit TDXDraw(vcl::TComponent* owner);
  ~TDXDraw() override;

  TDXDrawDisplay Display;
  // Initialise when the control is first shown, if nobody did before.
  bool AutoInitialize = true;
  // At initialisation the surface takes the size of the control.
  bool AutoSize = true;

  int SurfaceWidth() const { return surfaceWidth_; }
  void SetSurfaceWidth(int width);
  int SurfaceHeight() const { return surfaceHeight_; }
  void SetSurfaceHeight(int height);

  // Creates the surfaces in the format of Display.BitCount and prepares the pictures of every
  // image list bound to the component. Throws vcl::Exception for an unsupported bit count or
  // an empty surface size.
  void Initialize();
  void Finalize();
  bool Initialized() const { return initialized_; }

  // The off-screen surface; never null, unusable before initialisation.
  TDirectDrawSurface* Surface() { return &surface_; }

  // Whether a frame can be drawn and presented. A lost screen surface is restored once,
  // pictures included, before the answer.
  bool CanDraw();

  // Makes the screen copy that the control shows (centred when their sizes differ) equal to
  // the whole off-screen surface, in one step, and repaints the part of it that changed.
  void Present();

  // Called after lost surfaces have been restored.
  vcl::TNotifyEvent OnRestoreSurface;

  // Loses the screen surface, the off-screen surface and the pictures, as a display change
  // would; `restorable` tells whether the next restores succeed.
  void SimulateSurfaceLoss(bool restorable);

  void Paint(QPainter& painter) override;

 protected:
  void ColorChanged() override;

 private:
  friend class TDXImageList;
  friend class DXDrawWidget;
  void AddImageList(TDXImageList* list);
  void RemoveImageList(TDXImageList* list);
  bool Restore();
  void Shown();
  QPoint FrameOrigin() const;
  // Brings row y of the screen copy level with the surface within columns [x0, x1);
  // answers the columns that changed (empty when none did).
  static std::pair<int, int> UpdateFrontRow(const QImage& back, QImage& front, int y, int x0,
                                            int x1);

  TDirectDrawSurface surface_;
  QImage front_;  // the last presented frame
  bool initialized_ = false;
  bool screenLost_ = false;
  bool restorable_ = true;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  std::vector<TDXImageList*> imageLists_;
};

}  // namespace dx
