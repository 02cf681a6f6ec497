#pragma once
// The windows' fixed design: the menu window on its 800 x 600 screen (where the scene, its two
// pictures and the strip of labels lie, the window's two colours, the frames' pace), and the
// design sizes of the backdrop and the display-check dialog. Nothing else repeats them.
#include <cstdint>

namespace core {

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TRect&) const = default;
};

struct TSize {
  int Width = 0, Height = 0;
};

// The screen the menu is made for, and the window that covers it.
inline constexpr int kMenuWidth = 800;
inline constexpr int kMenuHeight = 600;

// The title scene is kSceneWidth wide and covers rows 0 to kStripTop - 1; the strip of labels
// (About, the 26 letters, Quit) lies below it.
inline constexpr int kSceneWidth = kMenuWidth;
inline constexpr int kStripTop = 580;

// Width of every letter label, whatever its font would make it.
inline constexpr int kLetterWidth = 23;

// Top row of the title picture; each frame moves it down by 0, 1 or 2 rows.
inline constexpr int kTitleTop = 79;

// Centre of the button picture on the scene, the point it turns about.
inline constexpr int kButtonCentreX = 400;
inline constexpr int kButtonCentreY = 348;


// Colours, $BBGGRR: the light yellow of the window and of the About panel, and the dark blue
// of the status text.
inline constexpr int32_t kWindowColour = 0x8BF3FF;
inline constexpr int32_t kStatusTextColour = 0x740C00;

// Time between two frames of the title scene, in milliseconds.
inline constexpr int kFrameInterval = 200;

// The windows' design font: "MS Sans Serif" 11 pixels high (a negative height counts pixels).
inline constexpr const char* kDesignFontName = "MS Sans Serif";
inline constexpr int kDesignFontHeight = -11;

// The backdrop's design size, which its maximised state replaces.
inline constexpr TSize kSplashDesign{544, 453};

// The display-check dialog as designed: its place and client size, which centring and the
// advice replace, and its rich edit's place, which the advice replaces.
inline constexpr TRect kTestConfigDesign{342, 344, 451, 304};
inline constexpr TRect kAdviceEditDesign{216, 64, 100, 100};
inline constexpr int kAdviceEditFontHeight = -13;

// The advice dialog's outer size. Its rich edit is measured from it: narrower and lower by
// kAdviceEditShort, centred, then moved left and up by kAdviceEditNudge (so that its top lies
// 3 rows above the client area).
inline constexpr TSize kAdviceSize{400, 300};
inline constexpr TSize kAdviceEditShort{100, 19};
inline constexpr TSize kAdviceEditNudge{3, 12};

}  // namespace core
