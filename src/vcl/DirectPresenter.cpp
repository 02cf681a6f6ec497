#include "vcl/DirectPresenter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <cstring>

#include "sys/WindowPutter.h"

namespace vcl {
namespace {

bool OnX11() {
  static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  return x11;
}

QImage::Format FormatOf(sys::WindowPutter::Pixels pixels) {
  switch (pixels) {
    case sys::WindowPutter::Pixels::kRgb565:
      return QImage::Format_RGB16;
    case sys::WindowPutter::Pixels::kRgb555:
      return QImage::Format_RGB555;
    case sys::WindowPutter::Pixels::kXrgb32:
      break;
  }
  return QImage::Format_RGB32;
}

QRect InWindow(const QWidget* w, const QWidget* top) {
  return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

}  // namespace

DirectPresenter::DirectPresenter(QWidget* widget) : QObject(widget), widget_(widget) {}

DirectPresenter::~DirectPresenter() = default;

bool DirectPresenter::Reach() {
  if (!OnX11() || !widget_->isVisible()) return false;
  QWindow* handle = widget_->window()->windowHandle();
  if (handle == nullptr || !handle->isExposed() || handle->devicePixelRatio() != 1.0) {
    return false;
  }
  // A window made anew (new flags, a new parent) keeps its QWindow under another X window.
  if (handle != window_ || handle->winId() != windowId_) {
    if (window_) window_->removeEventFilter(this);
    window_ = handle;
    windowId_ = handle->winId();
    handle->installEventFilter(this);
    stale_ = QRegion();
    putter_ = sys::WindowPutter::Open(windowId_);
    if (putter_) format_ = FormatOf(putter_->Layout());
  }
  return putter_ != nullptr;
}

QRegion DirectPresenter::Uncovered() const {
  const QWidget* top = widget_->window();
  QRegion uncovered(InWindow(widget_, top));
  for (const QObject* child : widget_->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w != nullptr && !w->isWindow() && w->isVisible()) uncovered -= InWindow(w, top);
  }
  // At each level up, the parent clips and the siblings after this one lie above it.
  for (const QWidget* w = widget_; w != top; w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    uncovered &= InWindow(parent, top);
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
      const auto* s = qobject_cast<const QWidget*>(siblings[i]);
      if (s != nullptr && !s->isWindow() && s->isVisible()) uncovered -= InWindow(s, top);
    }
  }
  return uncovered.translated(-widget_->mapTo(top, QPoint(0, 0)));
}

void DirectPresenter::Show(const QImage& picture, QPoint origin, const QRegion& region) {
  if (region.isEmpty()) return;
  if (!Reach()) {
    widget_->update(region);
    return;
  }
  const QRegion direct = region & Uncovered() & QRect(origin, picture.size());
  const QRegion rest = region - direct;
  if (!rest.isEmpty()) widget_->update(rest);
  const QPoint toWindow = widget_->mapTo(widget_->window(), QPoint(0, 0));
  const int bytesPerPixel = putter_->BytesPerPixel();
  for (const QRect& r : direct) {
    int stride = 0;
    uint8_t* room = putter_->Room(r.width(), r.height(), &stride);
    const QRect from = r.translated(-origin);
    if (picture.format() == format_) {
      for (int y = 0; y < r.height(); ++y) {
        std::memcpy(room + qsizetype{y} * stride,
                    picture.constScanLine(from.top() + y) + qsizetype{from.left()} * bytesPerPixel,
                    size_t(r.width()) * bytesPerPixel);
      }
    } else {
      QImage target(room, r.width(), r.height(), stride, format_);
      QPainter painter(&target);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QPoint(0, 0), picture, from);
    }
    putter_->Put(r.x() + toWindow.x(), r.y() + toWindow.y());
  }
  stale_ |= direct;
}

bool DirectPresenter::eventFilter(QObject* watched, QEvent* event) {
  // Marked before Qt answers the expose, so that the same answer paints it afresh.
  if (watched == window_ && event->type() == QEvent::Expose && !stale_.isEmpty()) {
    widget_->update(stale_);
    stale_ = QRegion();
  }
  return false;
}

}  // namespace vcl
