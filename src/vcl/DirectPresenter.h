#pragma once
// A control's frames copied straight into the X window that shows it, past Qt's painting: a
// frame then costs one put, which shows it whole, and no round trip to the X server. That window
// is the control's own, its top-level one, or the stage's that shows its form enlarged by a
// whole scale. In a window of its own every pixel is put, and Qt keeps none of them; else only
// what no other control covers is put, Qt paints the rest from the control's own Paint, and
// paints again whatever was put once an expose would show Qt's own, older pixels there.
#include <QGraphicsView>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>

namespace sys {
class WindowWriter;
}

namespace vcl {

// The writer of frames into an X window, shared by everything that puts there; nothing when
// the window cannot take pictures as they are (other platforms, other visuals).
std::shared_ptr<sys::WindowWriter> FrameWriterFor(WId window);
// The pictures such a writer puts without converting them.
QImage::Format FrameFormat(const sys::WindowWriter& writer);

// Puts `region` (picture coordinates) of `picture` into the writer's window in one request,
// which shows it whole: each pixel the sharp scale x scale square the stage draws, the
// picture's top-left at `offset` of the window.
// With `once`, the put is not one of the frames that follow each other (an expose, a first
// picture): it takes no room that stays shared with the X server.
void PutEnlarged(sys::WindowWriter& writer, const QImage& picture, const QRegion& region,
                 QPoint offset, int scale, bool once = false);

// The part of a window that an expose event tells was lost, in the window's coordinates.
QRegion ExposedRegion(const QEvent* expose);

class DirectPresenter : public QObject {
 public:
  explicit DirectPresenter(QWidget* widget);
  ~DirectPresenter() override;

  // Gives the widget an X window of its own that Qt never paints, where the window system
  // takes the frames as they are: from then on Show puts every pixel of the picture there,
  // the X server fills the rest with the widget's palette colour (Window), and `exposed` is
  // asked to show again what an expose lost (widget coordinates). The window is shaped around
  // the widgets that lie above it, which Qt goes on painting in their parent's window. False,
  // and Qt paints the widget as before, on a stage and where frames cannot be put (other
  // platforms, screens Qt cannot paint on, servers that shape no windows); should the window
  // turn out not to take them, Qt paints it again.
  bool TakeWindow(std::function<void(const QRegion&)> exposed);

  // Shows `region` (widget coordinates) of a widget whose Paint draws `picture` with its
  // top-left corner at `origin`: put into the window where nothing covers it, repainted by Qt
  // elsewhere and wherever the window cannot be reached (other platforms, other visuals).
  // `once` as for PutEnlarged.
  void Show(const QImage& picture, QPoint origin, const QRegion& region, bool once = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the widget's pixels land: each one a scale x scale square of the window, the
  // widget's top-left at `offset`; only `visible` (widget coordinates) can be seen there.
  struct Placement {
    QWindow* window = nullptr;
    QPoint offset;
    int scale = 1;
    QRect visible;
    QGraphicsView* view = nullptr;  // the stage's, when the form is shown on one
    QPoint
        inPainter;  // the widget's top-left in the widget that paints it: the viewport, or itself
  };
  // Where the widget is shown now, if puts can reach it; opens the putter for its window.
  bool Reach(Placement* where);
  // The part of the widget no other widget covers, in its coordinates.
  QRegion Uncovered() const;
  // The widget's own window as it is now: watched, its writer opened, its ground the X
  // server's; Qt paints the widget again where the window takes no frames.
  void Adopt();
  // The widget's palette colour (Window) that the X server fills its own window with.
  uint32_t Ground() const;
  // Shapes the widget's own window to the part of it that nothing covers.
  void Shape();

  // While the widget has its window to itself; what then shows a lost part again.
  bool owned_ = false;
  std::function<void(const QRegion&)> exposed_;
  QWidget* widget_;
  QPointer<QWindow> window_;
  WId windowId_ = 0;
  std::shared_ptr<sys::WindowWriter> putter_;
  // Put past Qt, so older pixels in its backing store: in the coordinates of `staleIn_`, the
  // widget whose repaint paints them.
  QRegion stale_;
  QPointer<QWidget> staleIn_;
};

}  // namespace vcl
