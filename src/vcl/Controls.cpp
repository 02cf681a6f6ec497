/*
 * Pairs each control with a Qt widget. Settings live in the control's own fields, so they can be
 * made before a widget exists; SetWidget then applies cursor and font, and SetParent nests,
 * stacks, places and shows the widget. In the other direction, ControlWidget turns Qt's mouse and
 * paint events into calls of the control's MouseDown, MouseMove and Paint.
 */
#include "vcl/Controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace vcl {

Qt::CursorShape ToQtCursor(TCursor cursor) {
  switch (cursor) {
    case crHandPoint:
      return Qt::PointingHandCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// Combines keys and held buttons as bits: Shift with the left button down gives ssShift | ssLeft.
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TMouseButton ButtonFromQt(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton:
      return mbRight;
    case Qt::MiddleButton:
      return mbMiddle;
    // Side buttons and the like also count as the left one.
    default:
      return mbLeft;
  }
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
  font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  font_.OnChange = nullptr;
  // Qt deletes a widget's children with it, so TWinControl has to destroy its owned controls
  // before this runs.
  delete widget_.data();
}

void TControl::SetName(const String& name) {
  TComponent::SetName(name);
  if (widget_) widget_->setObjectName(QString::fromStdString(name));
}

// The widget must not be null. Mouse tracking makes Qt report moves with no button held, which
// MouseMove needs.
void TControl::SetWidget(QWidget* widget) {
  widget_ = widget;
  widget_->setMouseTracking(true);
  widget_->setCursor(ToQtCursor(cursor_));
  widget_->setFont(font_.ToQFont());
}

void TControl::SetParent(TWinControl* parent) {
  parent_ = parent;
  if (!widget_) return;
  widget_->setParent(parent != nullptr ? parent->Widget() : nullptr);
  if (IsGraphicControl()) {
    widget_->lower();  // painted on the parent: beneath its windowed children
  } else {
    widget_->raise();
  }
  // Qt's setParent hides the widget and moves it to the new parent's corner, so place and
  // visibility are applied again.
  ApplyBounds();
  widget_->setVisible(visible_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyBounds();
}

void TControl::ApplyBounds() {
  // A negative size reaches Qt as 0, while the field keeps it: width_ -5 gives a widget 0 wide.
  if (widget_) widget_->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (widget_ && (parent_ != nullptr || widget_->isWindow())) widget_->setVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (widget_) widget_->setEnabled(enabled);
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (widget_) widget_->setCursor(ToQtCursor(cursor));
}

void TControl::SetColor(TColor color) {
  color_ = color;
  ColorChanged();
}

void TControl::FontChanged() {
  if (widget_) {
    widget_->setFont(font_.ToQFont());
    widget_->update();
  }
}

void TControl::ColorChanged() {
  // A graphic control gets no fill, which would cover what its parent paints beneath it.
  if (!widget_ || IsGraphicControl()) return;
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Window, ToQColor(color_));
  widget_->setPalette(pal);
  widget_->setAutoFillBackground(true);
  widget_->update();
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::Paint(QPainter&) {}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children go first, while this control's widget still exists.
  DestroyComponents();
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

ControlWidget::ControlWidget(TControl* control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), control_(control) {}

void ControlWidget::mousePressEvent(QMouseEvent* e) {
  // An accepted event stops here; ignored, it would go on to the parent's widget.
  e->accept();
  QPoint p = e->position().toPoint();
  control_->MouseDown(ButtonFromQt(e->button()), ShiftFromQt(e->modifiers(), e->buttons()),
                      p.x(), p.y());
}

void ControlWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click is a press of its own.
  e->accept();
  QPoint p = e->position().toPoint();
  control_->MouseDown(ButtonFromQt(e->button()),
                      ShiftFromQt(e->modifiers(), e->buttons()) | ssDouble, p.x(), p.y());
}

void ControlWidget::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  QPoint p = e->position().toPoint();
  control_->MouseMove(ShiftFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
}

// Controls get no call for a release, but it is still kept from the parent.
void ControlWidget::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void ControlWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  control_->Paint(painter);
}

}  // namespace vcl
