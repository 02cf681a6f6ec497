#pragma once
// One full-screen window that shows a form of a fixed size centred on black, at the largest
// whole scale that fits, with its pixels kept sharp. The form's widgets keep their own
// coordinates: the pointer reaches them in the form's pixels whatever the scale.
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <functional>
#include <memory>

#include "core/Stage.h"

class QGraphicsProxyWidget;

namespace sys {
class WindowWriter;
}

namespace vcl {

class ScreenStage : public QGraphicsView {
 public:
  // `form` is a top-level widget of the form's design size, without a window of its own yet.
  ScreenStage(QWidget* form, QSize screen);
  ~ScreenStage() override;

  const core::StagePlacement& Placement() const { return placement_; }
  // Gives the form back as a top-level widget of its own.
  void Release();
  // Shows the stage over the whole screen, in front, with the input focus.
  void ShowFullScreen();
  // Shows the form as it is now at once, without waiting for the event loop.
  void ShowNow();
  // Asked when the window system closes the stage (a window manager's close).
  std::function<void()> OnClose;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Centres the form in the window as it is now sized (a window manager may size it).
  void Place();
  // Where the window takes pictures as they are, the X server draws the black around the form
  // and the stage puts the form's pixels itself, enlarged: Qt then never paints the stage and
  // keeps no full-screen picture of it. Elsewhere Qt paints it.
  void PutPastQt();
  // Draws `region` (the form's area, in its pixels) afresh and puts it into the window; with
  // `changesOnly`, only what differs from what was put there before (the toolkit tells that
  // the form changed, not where).
  void Put(const QRegion& region, bool changesOnly = false);

  QGraphicsScene scene_;
  QGraphicsProxyWidget* proxy_ = nullptr;
  core::StagePlacement placement_;
  QSize design_;
  std::shared_ptr<sys::WindowWriter> writer_;  // while the stage puts past Qt
  QImage put_;  // the form's area as last put, in its pixels
};

}  // namespace vcl
