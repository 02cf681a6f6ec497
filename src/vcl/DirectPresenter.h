#pragma once
// A control's frames copied straight into its top-level X window, past Qt's painting: a frame
// then costs one put per changed rectangle and no round trip to the X server. Only what no
// other control covers is put; Qt paints the rest from the control's own Paint, and paints
// again whatever was put once an expose would show Qt's own, older pixels there.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWindow>
#include <memory>

namespace sys {
class WindowPutter;
}

namespace vcl {

class DirectPresenter : public QObject {
 public:
  explicit DirectPresenter(QWidget* widget);
  ~DirectPresenter() override;

  // Shows `region` (widget coordinates) of a widget whose Paint draws `picture` with its
  // top-left corner at `origin`: put into the window where nothing covers it, repainted by Qt
  // elsewhere and wherever the window cannot be reached (other platforms, other visuals).
  void Show(const QImage& picture, QPoint origin, const QRegion& region);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether puts reach the widget's top-level window now; opens the putter for it.
  bool Reach();
  // The part of the widget no other widget covers, in its coordinates.
  QRegion Uncovered() const;

  QWidget* widget_;
  QPointer<QWindow> window_;
  WId windowId_ = 0;
  std::unique_ptr<sys::WindowPutter> putter_;
  QImage::Format format_ = QImage::Format_Invalid;
  QRegion stale_;  // put past Qt, so older pixels in its backing store
};

}  // namespace vcl
