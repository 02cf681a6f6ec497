#pragma once
// One full-screen window that shows a form of a fixed size centred on black, at the largest
// whole scale that fits, with its pixels kept sharp. The form's widgets keep their own
// coordinates: the pointer reaches them in the form's pixels whatever the scale.
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <functional>

#include "core/Stage.h"

class QGraphicsProxyWidget;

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
  // Asked when the window system closes the stage (a window manager's close).
  std::function<void()> OnClose;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Centres the form in the window as it is now sized (a window manager may size it).
  void Place();

  QGraphicsScene scene_;
  QGraphicsProxyWidget* proxy_ = nullptr;
  core::StagePlacement placement_;
  QSize design_;
};

}  // namespace vcl
