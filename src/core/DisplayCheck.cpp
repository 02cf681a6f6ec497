/*
 * Turns display readings into a sum of flags and that sum into words: French advice for the
 * dialog, English lines for whoever started the program. Both go by the same flags, so they agree
 * on what is wrong. The DirectX check stays outside the sum and brings its own texts.
 */
#include "core/DisplayCheck.h"

namespace core {

int DisplayCheckCode(const TDisplayReadings& r) {
  int code = 0;
  if (r.ScreenWidth != 800 || r.ScreenHeight != 600) code += kFlagNot800x600;
  // The colour product is a signed 32-bit value; absurd readings wrap instead of overflowing.
  const auto colourBits = static_cast<int32_t>(static_cast<uint32_t>(r.ColourPlanes) *
                                               static_cast<uint32_t>(r.BitsPerPixel));
  // One plane of 24 bits passes, one of 8 sets the flag; a product that wraps to a negative value
  // counts as too few colours.
  if (colourBits < 16) code += kFlagFewColours;
  // One axis off 96 is enough. A 1024 x 768 screen with 8 bits and 120 dpi gives 1 + 2 + 4 = 7.
  if (r.PixelsPerInchX != 96 || r.PixelsPerInchY != 96) code += kFlagNot96Dpi;
  return code;
}

std::string DisplayAdvice(int code) {
  // Each message whole, prefix and suffix together, so that a translation can reword it.
  switch (code) {
    // An odd code shares the text of the even one below it: the size flag adds 1 and has no advice
    // of its own.
    case 2:
    case 3:
      return MENU_TEXT("TestConfig",
                       "Vous devez reconfigurer l'affichage en choisissant un nombre de couleurs "
                       "de 65536 minimum. Les changements se font dans le panneau de "
                       "configuration de Windows.");
    case 4:
    case 5:
      return MENU_TEXT("TestConfig",
                       "Vous devez reconfigurer l'affichage en choisissant une taille de police "
                       "de 96 dpi (petites polices). Les changements se font dans le panneau de "
                       "configuration de Windows.");
    case 6:
    case 7:
      return MENU_TEXT("TestConfig",
                       "Vous devez reconfigurer l'affichage en 65536 couleurs minimum et choisir "
                       "une taille de police de 96 dpi (petites polices). Les changements se "
                       "font dans le panneau de configuration de Windows.");
    default:
      return MENU_TEXT("TestConfig", "Vous devez reconfigurer l'affichage");
  }
}

std::string DirectXAdvice(const std::string& downloadAddress, std::string_view text) {
  std::string line(text);
  const size_t at = line.find("%1");
  // Replaces the first %1 only; a text without one is returned unchanged.
  if (at != std::string::npos) line.replace(at, 2, downloadAddress);
  return line;
}

std::vector<std::string> DisplayProblems(const TDisplayReadings& r, bool directXOk) {
  std::vector<std::string> lines;
  const int code = DisplayCheckCode(r);
  if (code & kFlagFewColours) {
    // Multiplied in 64 bits, so the line reports the true product even where the 32-bit one in
    // DisplayCheckCode wraps.
    lines.push_back("the display has " +
                    std::to_string(static_cast<int64_t>(r.ColourPlanes) * r.BitsPerPixel) +
                    " bits per pixel; 16 or more are needed: start the X server with -depth 24");
  }
  if (code & kFlagNot96Dpi) {
    // Equal axes are written once, as 120, unequal ones as 120 x 96.
    const std::string dpi = r.PixelsPerInchX == r.PixelsPerInchY
                                ? std::to_string(r.PixelsPerInchX)
                                : std::to_string(r.PixelsPerInchX) + " x " +
                                      std::to_string(r.PixelsPerInchY);
    lines.push_back("the desktop's font resolution is " + dpi +
                    " dpi (Xft.dpi); 96 is needed: set Xft.dpi to 96 (echo 'Xft.dpi: 96' | "
                    "xrdb -merge) or use a private X server (see the README)");
  }
  if (!directXOk) {
    lines.push_back("the setup library libdsetup.so reports a drawing level below 6; 6 or "
                    "later is needed: put the libdsetup.so built with quillore beside it");
  }
  return lines;
}

// The mask drops the high half: 0x00040007 leaves 7 and passes, 0x00070005 leaves 5 and fails.
bool IsDirectX6OrLater(uint32_t version) { return (version & 0xFFFFu) >= 6; }

}  // namespace core
