#include "vcl/DirectPresenter.h"

#include <QEvent>
#include <QExposeEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "sys/WindowWriter.h"

namespace vcl {
namespace {

bool OnX11() {
  static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  return x11;
}

// Sixteen bytes of pixels, and the J-th of the S vectors they fill enlarged S times.
template <class Pixel>
struct Vector16;
template <>
struct Vector16<uint32_t> {
  typedef uint32_t type __attribute__((vector_size(16)));
};
template <>
struct Vector16<uint16_t> {
  typedef uint16_t type __attribute__((vector_size(16)));
};
template <class Pixel>
using Pixels16 = typename Vector16<Pixel>::type;
template <int S, int J, class Vector, size_t... I>
Vector Spread(Vector v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, int((J * sizeof...(I) + I) / S)...);
}
template <int S, class Pixel, size_t... I, int... J>
void SpreadInto(Pixel* out, Pixels16<Pixel> v, std::index_sequence<I...> lanes,
                std::integer_sequence<int, J...>) {
  (..., [&] {
    const Pixels16<Pixel> part = Spread<S, J>(v, lanes);
    std::memcpy(out + J * sizeof...(I), &part, sizeof part);
  }());
}

// Each pixel of `part` as the s x s square the stage draws, into rows `stride` bytes apart; S
// is s when the scale is one of those spread sixteen bytes of pixels at once, else 0. At
// scale 1 it copies the rows; enlarging, it serves where the X server cannot enlarge.
// Written here because it earns it: Qt's scaled copy costs 7.3 M instructions for 300 x 300
// pixels at 3x; of a row of the title at 3x in the running menu this takes 1.8 K, 3.8 K
// with the scale a constant but a pixel at a time, 9.7 K with the scale a variable.
template <class Pixel, int S>
void EnlargeBy(const QImage& picture, const QRect& part, uint8_t* to, int stride, int s) {
  constexpr int kLanes = 16 / sizeof(Pixel);
  const size_t rowBytes = size_t(part.width()) * s * sizeof(Pixel);
  for (int y = 0; y < part.height(); ++y) {
    const auto* from = reinterpret_cast<const Pixel*>(picture.constScanLine(part.top() + y)) +
                       part.left();
    uint8_t* first = to + qsizetype{y} * s * stride;
    auto* out = reinterpret_cast<Pixel*>(first);
    int x = 0;
    if constexpr (S != 0) {
      for (; x + kLanes <= part.width(); x += kLanes) {
        Pixels16<Pixel> v;
        std::memcpy(&v, from + x, sizeof v);
        SpreadInto<S>(out + x * S, v, std::make_index_sequence<kLanes>(),
                      std::make_integer_sequence<int, S>());
      }
    }
    for (; x < part.width(); ++x) {
      for (int k = 0; k < s; ++k) out[x * s + k] = from[x];
    }
    for (int k = 1; k < s; ++k) std::memcpy(first + qsizetype{k} * stride, first, rowBytes);
  }
}

template <class Pixel>
void Enlarge(const QImage& picture, const QRect& part, uint8_t* to, int stride, int s) {
  switch (s) {
    case 1:
      return EnlargeBy<Pixel, 1>(picture, part, to, stride, s);
    case 2:
      return EnlargeBy<Pixel, 2>(picture, part, to, stride, s);
    case 3:
      return EnlargeBy<Pixel, 3>(picture, part, to, stride, s);
  }
  EnlargeBy<Pixel, 0>(picture, part, to, stride, s);
}

QRect InWindow(const QWidget* w, const QWidget* top) {
  return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

}  // namespace

std::shared_ptr<sys::WindowWriter> FrameWriterFor(WId window) {
  static std::map<WId, std::weak_ptr<sys::WindowWriter>> writers;
  std::erase_if(writers, [](const auto& entry) { return entry.second.expired(); });
  if (!OnX11() || window == 0) return nullptr;
  if (auto writer = writers[window].lock()) return writer;
  std::shared_ptr<sys::WindowWriter> writer = sys::WindowWriter::Open(window);
  if (writer && writer->Layout() == sys::WindowWriter::Pixels::kOther) writer.reset();
  if (writer) writers[window] = writer;
  return writer;
}

QImage::Format FrameFormat(const sys::WindowWriter& writer) {
  switch (writer.Layout()) {
    case sys::WindowWriter::Pixels::kRgb565:
      return QImage::Format_RGB16;
    case sys::WindowWriter::Pixels::kRgb555:
      return QImage::Format_RGB555;
    case sys::WindowWriter::Pixels::kXrgb32:
    case sys::WindowWriter::Pixels::kOther:
      break;
  }
  return QImage::Format_RGB32;
}

QRegion ExposedRegion(const QEvent* expose) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  return static_cast<const QExposeEvent*>(expose)->region();
  QT_WARNING_POP
}

void PutEnlarged(sys::WindowWriter& writer, const QImage& picture, const QRegion& region,
                 QPoint offset, int s, bool once) {
  if (region.isEmpty()) return;
  // One put of the region's bounding box, clipped to its rectangles; only those rectangles
  // are written into the room.
  const QImage::Format format = FrameFormat(writer);
  const QRect box = region.boundingRect();
  // A rectangle of the picture as it lands in the window.
  auto inWindow = [offset, s](const QRect& r) {
    return sys::WindowWriter::Rect{offset.x() + r.x() * s, offset.y() + r.y() * s,
                                   r.width() * s, r.height() * s};
  };
  std::vector<sys::WindowWriter::Rect> clip;
  if (once && s == 1 && picture.format() == format) {
    // Put once as they are: the picture's own rows, whole, clipped to the region.
    for (const QRect& r : region) clip.push_back(inWindow(r));
    writer.PutRows(picture.constScanLine(box.top()), picture.width(), box.height(),
                   int(picture.bytesPerLine()), offset.x(), offset.y() + box.top(), clip);
    return;
  }
  // Where the X server enlarges, the room holds the pixels at their own size.
  const bool serverEnlarges = writer.Enlarges(s, box.width(), box.height());
  const int k = serverEnlarges ? 1 : s;
  int stride = 0;
  uint8_t* room = writer.Room(box.width() * k, box.height() * k, &stride, once);
  for (const QRect& r : region) {
    const QPoint at = r.topLeft() - box.topLeft();
    uint8_t* first = room + qsizetype{at.y()} * k * stride +
                     qsizetype{at.x()} * k * QImage::toPixelFormat(format).bitsPerPixel() / 8;
    // A picture of another format (a 16-bit surface on a 24-bit screen) is converted by Qt.
    const QImage converted =
        picture.format() == format ? QImage() : picture.copy(r).convertToFormat(format);
    const QImage& from = converted.isNull() ? picture : converted;
    const QRect part = converted.isNull() ? r : converted.rect();
    if (from.depth() == 32) {
      Enlarge<uint32_t>(from, part, first, stride, k);
    } else {
      Enlarge<uint16_t>(from, part, first, stride, k);
    }
    clip.push_back(inWindow(r));
  }
  writer.Put(offset.x() + box.x() * s, offset.y() + box.y() * s, clip, serverEnlarges ? s : 1);
}

DirectPresenter::DirectPresenter(QWidget* widget) : QObject(widget), widget_(widget) {}

DirectPresenter::~DirectPresenter() = default;

bool DirectPresenter::TakeWindow(std::function<void(const QRegion&)> exposed) {
  if (owned_ || !OnX11() || widget_->isWindow() || widget_->parentWidget() == nullptr ||
      widget_->window()->graphicsProxyWidget() != nullptr || !sys::QtCanPaintOnScreen() ||
      !sys::ServerShapesWindows()) {
    return false;
  }
  // Only this widget gets a window (Qt would give one to each of its siblings too).
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  widget_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  widget_->setAttribute(Qt::WA_NativeWindow);
  widget_->installEventFilter(this);
  // The siblings given after it lie above it: its window is shaped around them.
  const QObjectList& siblings = widget_->parentWidget()->children();
  for (qsizetype i = siblings.indexOf(widget_) + 1; i < siblings.size(); ++i) {
    if (auto* sibling = qobject_cast<QWidget*>(siblings[i])) sibling->installEventFilter(this);
  }
  owned_ = true;
  exposed_ = std::move(exposed);
  widget_->setUpdatesEnabled(false);
  Shape();
  if (widget_->windowHandle() != nullptr && widget_->internalWinId() != 0) Adopt();
  return true;
}

void DirectPresenter::Shape() {
  const QRegion shape = Uncovered();
  if (shape == QRegion(widget_->rect())) {
    if (!widget_->mask().isEmpty()) widget_->clearMask();
  } else if (shape != widget_->mask()) {
    widget_->setMask(shape);
  }
}

uint32_t DirectPresenter::Ground() const {
  return widget_->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
}

void DirectPresenter::Adopt() {
  if (window_) window_->removeEventFilter(this);
  window_ = widget_->windowHandle();
  windowId_ = widget_->internalWinId();
  putter_ = FrameWriterFor(windowId_);
  if (!putter_) {
    owned_ = false;
    widget_->removeEventFilter(this);
    widget_->clearMask();
    widget_->setUpdatesEnabled(true);
    widget_->update();
    return;
  }
  putter_->SetGround(Ground(), false);
  window_->installEventFilter(this);
}

bool DirectPresenter::Reach(Placement* where) {
  if (!OnX11() || !widget_->isVisible()) return false;
  if (owned_) {
    QWindow* handle = widget_->windowHandle();
    if (handle == nullptr || !handle->isExposed() || handle->devicePixelRatio() != 1.0) {
      return false;
    }
    if (handle != window_ || handle->winId() != windowId_) Adopt();
    where->window = handle;
    where->visible = widget_->rect();
    return owned_;
  }
  QWidget* top = widget_->window();
  const QPoint inTop = widget_->mapTo(top, QPoint(0, 0));
  where->visible = widget_->rect();
  if (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
    // A form on a stage: one view draws the proxy's scene, enlarged by a whole scale.
    QGraphicsScene* scene = proxy->scene();
    if (scene == nullptr || scene->views().size() != 1) return false;
    QGraphicsView* view = scene->views().first();
    const QTransform t = proxy->sceneTransform() * view->viewportTransform();
    const double scale = t.m11();
    if (t.type() > QTransform::TxScale || t.m22() != scale || scale < 1 || scale > 16 ||
        scale != std::floor(scale) || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy())) {
      return false;
    }
    where->scale = int(scale);
    where->view = view;
    where->inPainter = QPoint(int(t.dx()), int(t.dy())) + inTop * where->scale;
    where->offset = where->inPainter + view->viewport()->mapTo(view->window(), QPoint(0, 0));
    // An item that clips its children (the stage's own area) hides what lies outside it.
    for (QGraphicsItem* item = proxy->parentItem(); item != nullptr; item = item->parentItem()) {
      if (item->flags() & QGraphicsItem::ItemClipsChildrenToShape) {
        const QRectF inForm = proxy->mapFromScene(item->sceneBoundingRect()).boundingRect();
        where->visible &= inForm.toAlignedRect().translated(-inTop);
      }
    }
    top = view->window();
  } else {
    where->offset = inTop;
  }
  QWindow* handle = top->windowHandle();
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
    putter_ = FrameWriterFor(windowId_);
  }
  where->window = handle;
  return putter_ != nullptr;
}

QRegion DirectPresenter::Uncovered() const {
  const QWidget* top = widget_->window();
  QRegion uncovered(InWindow(widget_, top));
  for (const QObject* child : widget_->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w != nullptr && !w->isWindow() && w->isVisibleTo(widget_)) uncovered -= InWindow(w, top);
  }
  // At each level up, the parent clips and the siblings after this one lie above it.
  for (const QWidget* w = widget_; w != top; w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    uncovered &= InWindow(parent, top);
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
      const auto* s = qobject_cast<const QWidget*>(siblings[i]);
      if (s != nullptr && !s->isWindow() && s->isVisibleTo(parent)) uncovered -= InWindow(s, top);
    }
  }
  return uncovered.translated(-widget_->mapTo(top, QPoint(0, 0)));
}

void DirectPresenter::Show(const QImage& picture, QPoint origin, const QRegion& region,
                           bool once) {
  if (region.isEmpty()) return;
  Placement where;
  if (!Reach(&where)) {
    // A window of its own shows the picture once it is exposed.
    if (!owned_) widget_->update(region);
    return;
  }
  const QRegion direct = region & Uncovered() & where.visible & QRect(origin, picture.size());
  if (!owned_) {
    const QRegion rest = region - direct;
    if (!rest.isEmpty()) widget_->update(rest);
  }
  if (direct.isEmpty()) return;
  const int s = where.scale;
  if (!owned_) {
    // Qt repaints what was put past it in the widget that paints those pixels: the stage's
    // viewport, which holds the widget enlarged, or the widget itself.
    QWidget* painter = where.view != nullptr ? where.view->viewport() : widget_;
    if (painter != staleIn_) {
      if (staleIn_) staleIn_->update(stale_);
      stale_ = QRegion();
      staleIn_ = painter;
    }
    for (const QRect& r : direct) stale_ |= QRect(where.inPainter + r.topLeft() * s, r.size() * s);
  }
  // The frame's changes together, in one put.
  PutEnlarged(*putter_, picture, direct.translated(-origin), where.offset + origin * s, s, once);
}

bool DirectPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (owned_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        if (watched->isWidgetType()) Shape();
        break;
      case QEvent::WinIdChange:
        if (watched == widget_ && widget_->windowHandle() != nullptr &&
            widget_->internalWinId() != 0) {
          // Qt titles every window of its own with the program's name, as it titles a
          // top-level one: this one is named after its widget instead.
          widget_->windowHandle()->setTitle(widget_->objectName());
          Adopt();
        }
        break;
      case QEvent::PaletteChange:
        if (watched == widget_ && putter_) {
          // The server clears the window to its new ground; the picture goes again.
          putter_->SetGround(Ground(), true);
          if (exposed_) exposed_(widget_->rect());
        }
        break;
      case QEvent::Expose:
        if (watched == window_ && exposed_) {
          // The server has filled the exposed part with the ground; what stood there goes
          // again.
          const QRegion lost = ExposedRegion(event);
          if (!lost.isEmpty()) exposed_(lost);
        }
        break;
      default:
        break;
    }
    return false;
  }
  // Marked before Qt answers the expose, so that the same answer paints it afresh.
  if (watched == window_ && event->type() == QEvent::Expose && !stale_.isEmpty() && staleIn_) {
    staleIn_->update(stale_);
    stale_ = QRegion();
  }
  return false;
}

}  // namespace vcl
