#pragma once
// Controls: the framework's visual components on Qt widgets. Labels (graphic controls) are
// painted on their parent and lie beneath every control that is a window of its own.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

class QPainter;

namespace vcl {

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHandPoint = -21;
Qt::CursorShape ToQtCursor(TCursor cursor);

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                      ssMiddle = 32, ssDouble = 64;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

  TColor Color() const { return color_; }
  void SetColor(TColor color);

  void SetName(const String& name) override;

  TFont* Font() { return &font_; }

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;

  QWidget* Widget() const { return widget_; }

  // Input as the widget delivers it, in client coordinates.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  // Painting of controls that draw themselves; the background is already filled.
  virtual void Paint(QPainter& painter);

 protected:
  // The widget is created by the concrete control; the control owns it.
  void SetWidget(QWidget* widget);
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void ApplyBounds();
  virtual bool IsGraphicControl() const { return false; }

 private:
  QPointer<QWidget> widget_;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  TCursor cursor_ = crDefault;
  TColor color_ = clSilver;
  TFont font_;
};

// A control that is a window of its own: it lies above every label of its parent and above
// the windowed controls given the same parent before it.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
};

// A control painted on its parent's surface.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);

 protected:
  bool IsGraphicControl() const override { return true; }
};

// Widget behind a control: forwards input and painting to it, and keeps every mouse event to
// itself (a control without handlers swallows them, as a window does).
class ControlWidget : public QWidget {
 public:
  ControlWidget(TControl* control, QWidget* parent, Qt::WindowFlags flags = {});
  TControl* Control() const { return control_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  TControl* control_;
};

// Helpers shared by widgets that forward input.
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
TMouseButton ButtonFromQt(Qt::MouseButton button);

}  // namespace vcl
