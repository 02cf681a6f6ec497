#include "core/Layout.h"

namespace core {

MenuLayout ComputeMenuLayout(const MenuLayoutInput& in) {
  MenuLayout out;
  out.Window = {0, 0, in.ScreenWidth, in.ScreenHeight};
  out.DXDraw = {0, 0, kSceneWidth, kStripTop};

  // Bottom row: About on the left, Quit mirrored on the right, letters centred between them.
  out.LetterSpacing = 0;
  out.Accueil = {15, kStripTop + 4, in.Accueil.Width, in.Accueil.Height};
  out.Quitter = {out.Window.Width - in.Quitter.Width - out.Accueil.Left, out.Accueil.Top,
                 in.Quitter.Width, in.Quitter.Height};

  const int rowWidth = 26 * kLetterWidth;
  // C++ division truncates toward zero, as the layout's formulas want (a negative left too).
  int left = (out.Window.Width - rowWidth - 25 * out.LetterSpacing + out.Accueil.Width -
              out.Quitter.Width) /
             2;
  for (int k = 0; k < 26; ++k) {
    out.Letters[k] = {left, out.Accueil.Top, kLetterWidth, in.LetterHeights[k]};
    left += kLetterWidth + out.LetterSpacing;
  }
  const TRect& a = out.Letters[0];
  const TRect& z = out.Letters[25];

  // Tagline, credit and status panel belong to the 800-pixel scene, not to the screen.
  out.RichEdit1 = {(out.DXDraw.Width - 400) / 2, 172, 400, 26};
  out.RichEdit2 = {(out.DXDraw.Width - 400) / 2, 498, 400, 26};
  out.Panel2 = {180, 400, kSceneWidth - 180, 30};
  out.RichEdit3 = {0, (out.Panel2.Height - a.Height) / 2, out.Panel2.Width, out.Panel2.Height};

  out.Panel1 = {a.Left, a.Top, z.Left + z.Width - a.Left, a.Height};
  out.Apropos = {(out.Panel1.Width - in.Apropos.Width) / 2, 0, in.Apropos.Width, in.Apropos.Height};
  return out;
}

}  // namespace core
