#include "vcl/UnpaintableScreen.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "sys/WindowWriter.h"

namespace vcl {
namespace {

// While a window is rendered off screen; Qt's painting is the rest of the time.
std::atomic<bool> rendering{false};
QtMessageHandler previousHandler = nullptr;

// Qt still paints each window's background into its backing store, which has no image, and
// says so twice at every repaint; those messages are dropped, every other one passed on.
void DropBackingStoreWarnings(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
  if (type == QtWarningMsg && !rendering &&
      (message.startsWith(QLatin1String("QPainter::begin: Paint device returned engine == 0")) ||
       message == QLatin1String("QPainter::setCompositionMode: Painter not active"))) {
    return;
  }
  previousHandler(type, context, message);
}

// Sees the events of the whole program: a paint of any widget, a show or an expose of a
// top-level window marks that window, and once the events in hand are handled (Qt's own
// painting among them) each marked window is rendered whole and copied to the screen.
class ScreenCopier : public QObject {
 public:
  ScreenCopier() : QObject(qApp) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { CopyPending(); });
    qApp->installEventFilter(this);
    previousHandler = qInstallMessageHandler(&DropBackingStoreWarnings);
  }
  ~ScreenCopier() override {
    QtMessageHandler current = qInstallMessageHandler(previousHandler);
    if (current != &DropBackingStoreWarnings) qInstallMessageHandler(current);  // not ours
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint:
        if (rendering || !object->isWidgetType()) break;
        // Qt's own painting, into a backing store it cannot paint: it only tells what changed.
        Mark(static_cast<QWidget*>(object)->window());
        return true;
      case QEvent::Show:
        if (object->isWidgetType()) Mark(static_cast<QWidget*>(object)->window());
        break;
      case QEvent::Expose:
        if (object->isWindowType()) {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() == object) Mark(w);
          }
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Mark(QWidget* window) {
    if (std::find(pending_.begin(), pending_.end(), window) == pending_.end()) {
      pending_.emplace_back(window);
    }
    if (!timer_.isActive()) timer_.start();
  }

  void CopyPending() {
    std::vector<QPointer<QWidget>> pending;
    pending.swap(pending_);
    for (const QPointer<QWidget>& w : pending) {
      if (w) Copy(w);
    }
  }

  void Copy(QWidget* w) {
    QWindow* handle = w->windowHandle();
    // An unmapped or covered window has nothing to show; its expose brings it back here.
    if (!w->isVisible() || handle == nullptr || !handle->isExposed()) return;
    qreal ratio = handle->devicePixelRatio();
    QImage image(w->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(w->palette().color(w->backgroundRole()));
    rendering = true;
    w->render(&image);
    rendering = false;
    if (auto writer = sys::WindowWriter::Open(handle->winId())) {
      writer->PutConverted(image.width(), image.height(),
                           reinterpret_cast<const uint32_t*>(image.constBits()),
                           static_cast<int>(image.bytesPerLine()));
    }
  }

  QTimer timer_;
  std::vector<QPointer<QWidget>> pending_;
};

}  // namespace

void InstallUnpaintableScreenFallback() {
  static std::optional<bool> unpaintable;
  static QPointer<ScreenCopier> copier;
  if (qApp == nullptr || copier) return;
  if (!unpaintable) {
    unpaintable = QGuiApplication::platformName() == QLatin1String("xcb") &&
                  !sys::QtCanPaintOnScreen();
  }
  if (*unpaintable) copier = new ScreenCopier;
}

}  // namespace vcl
