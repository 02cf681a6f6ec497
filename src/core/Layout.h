#pragma once
// Arithmetic of the menu window's layout: a function of the screen size and the label sizes.
#include <array>

#include "core/MenuDesign.h"

namespace core {

struct MenuLayoutInput {
  int ScreenWidth = 800;
  int ScreenHeight = 600;
  TSize Accueil;           // "A propos..." as its font sizes it
  TSize Quitter;           // "Quitter"
  std::array<int, 26> LetterHeights{};  // heights of a..z as their fonts size them (widths are 23)
  TSize Apropos;           // the About line as its font sizes it
};

struct MenuLayout {
  TRect Window;
  TRect DXDraw;
  TRect RichEdit1, RichEdit2;
  TRect Panel2, RichEdit3;  // RichEdit3 relative to Panel2
  TRect Accueil, Quitter;
  std::array<TRect, 26> Letters;
  TRect Panel1;
  TRect Apropos;            // relative to Panel1
  int LetterSpacing = 0;
};

MenuLayout ComputeMenuLayout(const MenuLayoutInput& in);

}  // namespace core
