#include "app/SplashForm.h"

#include "core/MenuDesign.h"
#include "sys/WindowWriter.h"

using namespace vcl;

TSplash::TSplash(TComponent* owner) : TForm(owner) {
  SetName("Splash");
  SetCaption("Splash");
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetColor(clBlack);
  SetEnabled(false);
  SetWindowState(TWindowState::wsMaximized);
  SetBounds(0, 0, core::kSplashDesign.Width, core::kSplashDesign.Height);
  Font()->SetName(core::kDesignFontName);
  Font()->SetHeight(core::kDesignFontHeight);
  QWidget* w = Widget();
#ifndef QUILLORE_WINDOWED_DEBUG
  // Behind every later window, also when clicked under a window manager, and never focused.
  w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnBottomHint |
                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
#endif
  // Nothing but its colour: the X server fills the window wherever it shows, so the backdrop
  // keeps no screen-sized picture of its own from start to exit.
  if (sys::SetWindowBackground(w->winId(), ToQColor(Color()).rgb() & 0xFFFFFF)) {
    w->setUpdatesEnabled(false);
  }
}
