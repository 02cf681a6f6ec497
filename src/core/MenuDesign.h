#pragma once
// The menu window's fixed design on its 800 x 600 screen: where the scene, its two pictures
// and the strip of labels lie, and the window's two colours. Nothing else repeats them.
#include <cstdint>

namespace core {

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

// Top of the button's pointer zone, an ellipse whose centre row is (picture height +
// 2 x kButtonZoneTop) / 2: 348 for the 276-pixel picture.
inline constexpr int kButtonZoneTop = 210;

// Colours, $BBGGRR: the light yellow of the window and of the About panel, and the dark blue
// of the status text.
inline constexpr int32_t kWindowColour = 0x8BF3FF;
inline constexpr int32_t kStatusTextColour = 0x740C00;

}  // namespace core
