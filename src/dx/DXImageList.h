#pragma once
// Named pictures drawn on the scene component's surfaces, plain or scaled and turned, with a
// transparent colour left out.
#include <QImage>
#include <QTransform>
#include <memory>
#include <vector>

#include "dx/DXDraw.h"
#include "vcl/Graphics.h"

namespace dx {

class TPictureCollection;

// Where a turned copy puts each point: a point (px, py) of a pattern scaled to width x height
// lands at (x + dx cos a - dy sin a, y + dx sin a + dy cos a), with (dx, dy) its offset from
// (cx * width, cy * height) and a = angle * 2 pi / 256, angle taken modulo 256. With the y
// axis pointing down, growing angles turn clockwise on the screen.
QTransform TurnTransform(int x, int y, int width, int height, double cx, double cy, int angle);

class TPictureCollectionItem {
 public:
  TPictureCollectionItem(const vcl::String& name, const QImage& picture);

  vcl::String Name;
  bool Transparent = true;
  vcl::TColor TransparentColor = vcl::clWhite;

  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);

  // The picture is its one pattern, number 0.
  int Width() const { return picture_.width(); }
  int Height() const { return picture_.height(); }

  // Prepared for drawing by the scene component the list is bound to.
  bool Prepared() const { return !prepared_.isNull(); }

  // Copies the pattern with its top-left corner at (x, y), clipped to the surface. Any pattern
  // number but 0 draws nothing.
  void Draw(TDirectDrawSurface* dest, int x, int y, int patternIndex);
  // Scales the pattern to width x height and turns it clockwise by angle (256 steps a turn)
  // about its point (cx * width, cy * height), which lands at (x, y).
  void DrawRotate(TDirectDrawSurface* dest, int x, int y, int width, int height, int patternIndex,
                  double cx, double cy, int angle);

 private:
  friend class TDXImageList;
  friend class TPictureCollection;
  void Prepare();
  void Release() {
    prepared_ = quarter_ = QImage();
    inkPattern_ = QRect();
    turned_ = TurnedCopy();
    plainComposed_ = TDirectDrawSurface::Composed();
    plainKey_ = 0;
  }
  QRect InkOf(const QRect& pattern);
  double InkReach(const QRect& pattern, const QRect& ink, QSizeF scale, QPointF centre);
  // The pattern's rectangle of the picture; false for a pattern number that names none.
  bool PatternRect(int patternIndex, QRect& rect) const;
  bool ReadyFor(const TDirectDrawSurface* dest);

  QImage picture_;
  QImage prepared_;  // premultiplied ARGB, the transparent colour at alpha 0
  QImage quarter_;   // the same turned clockwise by a quarter, made when first needed
  bool preparedTransparent_ = false;
  vcl::TColor preparedColor_ = 0;
  QRect inkPattern_, ink_;  // the last pattern asked about, and its ink
  struct Reach {            // how far the ink lies from a turning point, scaled
    QRect ink;
    QSizeF scale;
    QPointF centre;
    double length = 0;
  };
  Reach reach_;
  struct TurnedCopy {  // the last turn drawn, where it goes on the surface
    QImage image;  // the turned copy, for 16-bit surfaces
    bool drawn = false;  // whether the image holds this turn
    QRect bounds, ink;
    QTransform transform;
    uint64_t generation = 0;  // names this turn
  };
  TurnedCopy turned_;
  // The plain pattern last drawn, composed on the fill; the key names pattern and picture.
  TDirectDrawSurface::Composed plainComposed_;
  int plainPattern_ = -1;
  uint64_t plainKey_ = 0;
};

class TPictureCollection {
 public:
  explicit TPictureCollection(TDXImageList* owner) : owner_(owner) {}

  // The new item is prepared at once when the list's scene component is initialised.
  TPictureCollectionItem* Add(const vcl::String& name, const QImage& picture);
  // Names compare without regard to case; an unknown one throws vcl::Exception.
  TPictureCollectionItem* Find(const vcl::String& name) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TPictureCollectionItem* operator[](int index) const { return items_.at(index).get(); }
  TDXImageList* Owner() const { return owner_; }

 private:
  TDXImageList* owner_;
  std::vector<std::unique_ptr<TPictureCollectionItem>> items_;
};

class TDXImageList : public vcl::TComponent {
 public:
  explicit TDXImageList(vcl::TComponent* owner);
  ~TDXImageList() override;

  TDXDraw* DXDraw() const { return dxDraw_; }
  // Binds the list to a scene component; its initialisation prepares the pictures.
  void SetDXDraw(TDXDraw* dxDraw);

  TPictureCollection& Items() { return items_; }
  const TPictureCollection& Items() const { return items_; }

 private:
  friend class TDXDraw;
  friend class TPictureCollection;
  void Prepare();  // the component was initialised
  void Release();  // its surfaces were released
  void DXDrawDestroyed();
  bool CanPrepare() const;

  TDXDraw* dxDraw_ = nullptr;
  TPictureCollection items_;
};

}  // namespace dx
