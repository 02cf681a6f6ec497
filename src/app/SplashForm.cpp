#include "app/SplashForm.h"

using namespace vcl;

TSplash::TSplash(TComponent* owner) : TForm(owner) {
  SetName("Splash");
  SetCaption("Splash");
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetColor(clBlack);
  SetEnabled(false);
  SetWindowState(TWindowState::wsMaximized);
  SetBounds(0, 0, 544, 453);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
#ifndef QUILLORE_WINDOWED_DEBUG
  // Behind every later window, also when clicked under a window manager, and never focused.
  QWidget* w = Widget();
  w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnBottomHint |
                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
#endif
}
