#include "vcl/ScreenStage.h"

#include <QCloseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/WindowWriter.h"
#include "vcl/DirectPresenter.h"
#include "vcl/UnpaintableScreen.h"

namespace vcl {

namespace {

// The most bytes of enlarged pixels one put of the stage's own takes: an expose of the whole
// window goes in bands, so the memory shared with the X server stays small.
constexpr qsizetype kBandBytes = qsizetype{1} << 20;

// The rows of `rect` of `picture`, which shows `before` from `at` on, whose pixels differ from
// it: each run of such rows one rectangle as wide as its changes (to eight bytes).
QRegion Changes(const QImage& picture, const QImage& before, QPoint at, const QRect& rect) {
  const int bytes = picture.depth() / 8;
  const size_t words = size_t(rect.width()) * bytes / 8;
  QRegion changes;
  QRect run;
  for (int y = rect.top(); y <= rect.bottom() + 1; ++y) {
    QRect row;
    if (y <= rect.bottom()) {
      const uchar* now = picture.constScanLine(y) + rect.left() * bytes;
      const uchar* was = before.constScanLine(at.y() + y) + (at.x() + rect.left()) * bytes;
      const size_t n = size_t(rect.width()) * bytes;
      if (std::memcmp(now, was, n) != 0) {
        auto word = [](const uchar* p, size_t i) {
          uint64_t w;
          std::memcpy(&w, p + 8 * i, 8);
          return w;
        };
        size_t first = 0, last = words;  // in words; the bytes after the last word count as one
        while (first < words && word(now, first) == word(was, first)) ++first;
        if (std::memcmp(now + 8 * words, was + 8 * words, n - 8 * words) == 0) {
          while (last > first && word(now, last - 1) == word(was, last - 1)) --last;
        }
        const int left = int(8 * first) / bytes;
        const int right = last == words ? rect.width() : int(8 * last + bytes - 1) / bytes;
        row = QRect(rect.left() + left, y, right - left, 1);
      }
    }
    if (!row.isNull()) {
      run = run.isNull() ? row : run.united(row);
    } else if (!run.isNull()) {
      changes |= run;
      run = QRect();
    }
  }
  return changes;
}

// Draws the form as it draws itself at its own size, then enlarges that image without
// smoothing, so that text and pictures keep their pixels at every scale.
class SharpProxy : public QGraphicsProxyWidget {
 public:
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
    QWidget* form = widget();
    if (form == nullptr) return;
    const QRect exposed = option->exposedRect.toAlignedRect() & form->rect();
    if (exposed.isEmpty()) return;
    if (image_.size() != form->size()) image_ = QImage(form->size(), QImage::Format_RGB32);
    form->render(&image_, exposed.topLeft(), QRegion(exposed));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(exposed, image_, exposed);
  }

 protected:
  // Every screen pixel of a form pixel's square is that form pixel (the toolkit would round
  // to the nearest one).
  void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override {
    e->setPos(Floor(e->pos()));
    QGraphicsProxyWidget::hoverMoveEvent(e);
    FollowCursor(e->pos());
  }
  void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override {
    e->setPos(Floor(e->pos()));
    QGraphicsProxyWidget::mouseMoveEvent(e);
    FollowCursor(e->pos());
  }
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override {
    e->setPos(Floor(e->pos()));
    QGraphicsProxyWidget::mousePressEvent(e);
  }
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override {
    e->setPos(Floor(e->pos()));
    QGraphicsProxyWidget::mouseReleaseEvent(e);
  }
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override {
    e->setPos(Floor(e->pos()));
    QGraphicsProxyWidget::mouseDoubleClickEvent(e);
  }

 private:
  static QPointF Floor(QPointF p) { return QPointF(std::floor(p.x()), std::floor(p.y())); }

  // Move handlers may change the pointer's shape: show the one they leave, as the window
  // system would under the form's own window.
  void FollowCursor(QPointF pos) {
    QWidget* form = widget();
    if (form == nullptr) return;
    QWidget* under = form->childAt(pos.toPoint());
    setCursor((under != nullptr ? under : form)->cursor());
  }

  QImage image_;
};

}  // namespace

ScreenStage::ScreenStage(QWidget* form, QSize screen)
    : QGraphicsView(static_cast<QWidget*>(nullptr)),
      design_(form->size()) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(form->windowTitle());
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setBackgroundBrush(Qt::black);
  setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing |
                       QGraphicsView::DontSavePainterState);
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);

  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setScene(&scene_);
  setGeometry(0, 0, screen.width(), screen.height());
  Place();
  // The form shows only within its own area: moved off it (as Quit does), it is gone.
  auto* area = new QGraphicsRectItem(QRectF(QPointF(0, 0), QSizeF(design_)));
  area->setPen(Qt::NoPen);
  area->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
  scene_.addItem(area);
  proxy_ = new SharpProxy;
  proxy_->setWidget(form);
  proxy_->setParentItem(area);
  proxy_->setPos(0, 0);
  InstallUnpaintableScreenFallback();
}

ScreenStage::~ScreenStage() { Release(); }

void ScreenStage::Place() {
  // Scene coordinates are the form's own; the visible scene is the whole window.
  const QSize size = viewport()->size();
  placement_ = core::PlaceOnScreen(size.width(), size.height(), design_.width(),
                                   design_.height());
  const int s = placement_.Scale;
  scene_.setSceneRect(-placement_.Left / s, -placement_.Top / s, qreal(size.width()) / s,
                      qreal(size.height()) / s);
  setTransform(QTransform::fromScale(s, s));
  viewport()->update();
}

void ScreenStage::showEvent(QShowEvent* e) {
  QGraphicsView::showEvent(e);
  PutPastQt();
}

void ScreenStage::PutPastQt() {
  if (writer_) return;
  const WId window = winId();
  writer_ = FrameWriterFor(window);
  if (!writer_) return;
  writer_->SetGround(0x000000, true);
  // Qt paints no part of the stage then, nor makes its picture of the window.
  setUpdatesEnabled(false);
  windowHandle()->installEventFilter(this);
  connect(&scene_, &QGraphicsScene::changed, this, [this](const QList<QRectF>& rects) {
    QRegion changed;
    for (const QRectF& r : rects) changed |= r.toAlignedRect();
    Put(changed, true);
  });
}

void ScreenStage::Put(const QRegion& region, bool changesOnly) {
  QWindow* handle = windowHandle();
  if (!writer_ || handle == nullptr || !handle->isExposed()) return;
  const QRegion shown = region & QRect(QPoint(0, 0), design_);
  if (shown.isEmpty()) return;
  QWidget* form = proxy_ != nullptr ? proxy_->widget() : nullptr;
  const QRect formAt =
      form != nullptr ? QRect(proxy_->scenePos().toPoint(), form->size()) : QRect();
  const int s = placement_.Scale;
  const QPoint offset =
      viewportTransform().map(QPointF(0, 0)).toPoint() + viewport()->mapTo(this, QPoint(0, 0));
  const QImage::Format format = FrameFormat(*writer_);
  if (put_.size() != design_ || put_.format() != format) {
    put_ = QImage(design_, format);
    changesOnly = false;
  }
  const qsizetype rowBytes =
      qsizetype{design_.width()} * s * s * QImage::toPixelFormat(format).bitsPerPixel() / 8;
  const int rows = int(std::max<qsizetype>(1, kBandBytes / rowBytes));
  const QRect bounds = shown.boundingRect();
  for (int y = bounds.top(); y <= bounds.bottom(); y += rows) {
    const QRegion band = shown & QRect(bounds.left(), y, bounds.width(), rows);
    if (band.isEmpty()) continue;
    const QRect box = band.boundingRect();
    // The form where it is, black where it has moved away from (Quit moves it off).
    QImage picture(box.size(), format);
    picture.fill(Qt::black);
    const QRegion inForm = band.translated(-formAt.topLeft()) & QRect(QPoint(0, 0), formAt.size());
    if (!inForm.isEmpty()) {
      form->render(&picture, formAt.topLeft() + inForm.boundingRect().topLeft() - box.topLeft(),
                   inForm);
    }
    QRegion send = band.translated(-box.topLeft());
    if (changesOnly) {
      QRegion changes;
      for (const QRect& r : send) changes |= Changes(picture, put_, box.topLeft(), r);
      send = changes;
    }
    for (const QRect& r : band) {
      for (int row = r.top(); row <= r.bottom(); ++row) {
        std::memcpy(put_.scanLine(row) + r.left() * picture.depth() / 8,
                    picture.constScanLine(row - box.top()) +
                        (r.left() - box.left()) * picture.depth() / 8,
                    size_t(r.width()) * picture.depth() / 8);
      }
    }
    PutEnlarged(*writer_, picture, send, offset + box.topLeft() * s, s);
  }
}

void ScreenStage::ShowNow() {
  if (writer_) {
    Put(QRect(QPoint(0, 0), design_));
  } else {
    viewport()->repaint();
  }
}

bool ScreenStage::eventFilter(QObject* watched, QEvent* event) {
  if (writer_ && watched == windowHandle() && event->type() == QEvent::Expose) {
    // The X server has filled the exposed part black: the form's pixels there go again, each
    // one partly exposed whole.
    const QRegion exposed = ExposedRegion(event);
    QRegion inForm;
    for (const QRect& r : exposed.translated(-viewport()->mapTo(this, QPoint(0, 0)))) {
      inForm |= mapToScene(r).boundingRect().toAlignedRect();
    }
    Put(inForm);
  }
  return QGraphicsView::eventFilter(watched, event);
}

void ScreenStage::resizeEvent(QResizeEvent* e) {
  QGraphicsView::resizeEvent(e);
  Place();
}

void ScreenStage::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (OnClose) OnClose();
}

void ScreenStage::Release() {
  if (proxy_ == nullptr) return;
  QGraphicsProxyWidget* proxy = proxy_;
  proxy_ = nullptr;
  // Hidden first: given back, it would otherwise show in a window of its own.
  if (proxy->widget() != nullptr) proxy->widget()->hide();
  proxy->setWidget(nullptr);
  delete proxy;
}

void ScreenStage::ShowFullScreen() {
  showFullScreen();
  raise();
  activateWindow();
  if (proxy_ != nullptr) {
    scene_.setActiveWindow(proxy_);
    proxy_->setFocus();
  }
  setFocus();
}

}  // namespace vcl
