#pragma once
// The scene component: an off-screen drawing surface in a chosen pixel format, presented in
// one copy on a window control. Stands in for the DirectDraw component of the scene.
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/DirectPresenter.h"

namespace dx {

class TDXDraw;
class TDXImageList;

// A drawing surface of 16 (RGB 5-6-5) or 32 bits per pixel, the formats of the screens the
// menu runs on. It is usable while it exists; every operation on an unusable surface does
// nothing.
class TDirectDrawSurface {
 public:
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  int BitCount() const { return bitCount_; }
  bool Usable() const { return !image_.isNull(); }

  // Sets every pixel to the raw device value (its low BitCount bits).
  void Fill(uint32_t rawColor);

  // The colour of a pixel as the screen shows it; 0 outside the surface.
  QRgb Pixel(int x, int y) const;
  // The pixels in their device format.
  const QImage& Image() const {
    Settle(image_.rect());
    return image_;
  }

  // Runs draw with a painter on the surface, clipped to bounds and the surface; draw may
  // change nothing outside bounds.
  template <class Draw>
  void Paint(const QRect& bounds, Draw&& draw);

  // A premultiplied picture composed once onto a fill's value, kept by whoever draws it.
  struct Composed {
    QImage image;  // the picture in its top-left part; kept for other sizes, grown when needed
    QSize size;
    uint64_t key = 0;
    uint32_t ground = 0;
  };
  // Blends the `from` part of the premultiplied `picture` with its top-left corner at `at`;
  // `key` names what the picture holds, never the same for other pixels. Where that part of
  // the surface holds only the last fill's value:
  // - if the same picture stood there whole in the frame before, its pixels are still there
  //   and nothing is written;
  // - with `composed`, the picture is composed onto that value once for each key and copied
  //   from there: the same pixels, without blending again wherever it moves.
  void Blend(QPoint at, const QImage& picture, const QRect& from, uint64_t key,
             Composed* composed = nullptr);
  // Runs draw with a painter whose (0, 0) is the surface's `origin`, to draw the picture named
  // `key`, which changes nothing outside `bounds` (surface coordinates); draw clips the painter
  // itself. As for Blend, nothing is drawn where the same picture stood whole in the frame
  // before and its pixels are still there.
  template <class Draw>
  void PaintPicture(const QRect& bounds, uint64_t key, QPoint origin, Draw&& draw);

 private:
  friend class TDXDraw;
  void Create(int width, int height, int bitCount);
  void Release();
  void FillRect(QImage& image, const QRect& r, uint32_t raw) const;
  void Settle(const QRect& r) const;  // writes the part of a pending fill that lies in r
  void Touched(const QRect& r);
  // Whether `bounds` lies on the last fill. If the picture `key` stood there whole in the frame
  // before and its pixels are still there, they are kept for this frame and *again is set.
  bool OnFill(const QRect& bounds, uint64_t key, bool* again);

  // Reading the pixels first settles a pending fill, hence mutable.
  mutable QImage image_;
  int bitCount_ = 0;
  // Frames are a fill followed by a few pictures. While `uniform_`, every pixel outside
  // `drawn_` holds `uniformValue_`, so a fill of the same value need only undo `drawn_`
  // (1.55 M instructions a frame of the running menu at 32 bits without it, 1.33 M with it).
  bool uniform_ = false;
  uint32_t uniformValue_ = 0;
  QRegion drawn_;
  // A fill of the same value leaves what the frame before drew pending until those pixels are
  // needed, so a picture composed again where it already stands is neither erased nor copied
  // (a frame of the running menu: 1.33 M instructions at 32 bits and 2.40 M at 16 without it,
  // 1.28 M and 2.15 M with it).
  mutable QRegion pending_;
  struct Stamp {  // a picture blended onto the fill, and whether nothing was drawn over it
    QRect rect;
    uint64_t key;
    bool whole;
  };
  std::vector<Stamp> stamps_, lastStamps_;
  // Written since the screen copy was last brought level (all of it while `dirtyAll_`).
  mutable QRegion dirty_;
  bool dirtyAll_ = true;
};

// Runs draw once per band of rows of clip, clipped to it. Qt hands the rows of a drawing
// taller than about a hundred rows to a thread pool; in bands painting stays on this thread.
template <class Draw>
void PaintInBands(QPainter& painter, const QRect& clip, Draw&& draw) {
  constexpr int kBand = 64;
  for (int top = clip.top(); top <= clip.bottom(); top += kBand) {
    painter.save();
    painter.setClipRect(clip.left(), top, clip.width(), std::min(kBand, clip.bottom() + 1 - top));
    draw(painter);
    painter.restore();
  }
}

template <class Draw>
void TDirectDrawSurface::Paint(const QRect& bounds, Draw&& draw) {
  const QRect clip = bounds & image_.rect();
  if (!Usable() || clip.isEmpty()) return;
  Settle(clip);
  {
    QPainter painter(&image_);
    PaintInBands(painter, clip, draw);
  }
  Touched(clip);
}

template <class Draw>
void TDirectDrawSurface::PaintPicture(const QRect& bounds, uint64_t key, QPoint origin,
                                      Draw&& draw) {
  if (!Usable() || bounds.isEmpty() || !image_.rect().contains(origin)) return;
  bool again = false;
  const bool onFill = OnFill(bounds, key, &again);
  if (again) return;
  Settle(bounds);
  {
    // A view of the surface from `origin` on: Qt rounds samples by where a drawing lies in
    // the image it paints on, so a picture drawn here matches one drawn on an image of its own.
    const qsizetype stride = image_.bytesPerLine();
    QImage view(image_.bits() + origin.y() * stride + origin.x() * (bitCount_ / 8),
                image_.width() - origin.x(), image_.height() - origin.y(), stride,
                image_.format());
    QPainter painter(&view);
    draw(painter);
  }
  Touched(bounds);
  if (onFill) stamps_.push_back({bounds, key, true});
}

// The display the component was designed for. In a window only BitCount, the pixel format of
// the surfaces, is used; Width stays the scene's design width.
struct TDXDrawDisplay {
  int Width = 800;
  int Height = 600;
  int BitCount = 16;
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

  // Creates the surfaces in the format of Display.BitCount (16 or 32) and prepares the pictures
  // of every image list bound to the component. Throws vcl::Exception for another bit count or
  // an empty surface size.
  void Initialize();
  void Finalize();
  bool Initialized() const { return initialized_; }

  // The off-screen surface; never null, unusable before initialisation.
  TDirectDrawSurface* Surface() { return &surface_; }

  // Whether a frame can be drawn and presented: the component is initialised. A window shows
  // its surface as long as it exists, so a surface is never lost and restored here.
  bool CanDraw() const { return initialized_; }

  // Shows the whole off-screen surface on the control (centred when their sizes differ), in one
  // step: the part that changed since the last Present reaches the window at once.
  void Present();

  void Paint(QPainter& painter) override;
  // Shown for the first time, the control takes an X window of its own where it can, which
  // Qt never paints: the frames are put there, and Qt keeps no picture of the scene.
  void SetVisible(bool visible) override;

 protected:
  void ColorChanged() override;

 private:
  friend class TDXImageList;
  friend class DXDrawWidget;
  void AddImageList(TDXImageList* list);
  void RemoveImageList(TDXImageList* list);
  void Shown();
  void ResizeSurface(int width, int height);
  QPoint FrameOrigin() const;

  TDirectDrawSurface surface_;
  // Whether the surface holds a presented frame. Between frames it holds the last one: a
  // frame is drawn and presented within one call on the GUI thread, so no repaint falls
  // between its first drawing and its Present, and the control paints from the surface.
  bool presented_ = false;
  QPointer<vcl::DirectPresenter> presenter_;  // owned by the widget
  bool windowAsked_ = false;  // whether the presenter was asked for a window of its own
  bool initialized_ = false;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  std::vector<TDXImageList*> imageLists_;
};

}  // namespace dx
