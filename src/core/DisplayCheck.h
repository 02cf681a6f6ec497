#pragma once
// Display measurements and the advice the check dialog gives when the display is unsuitable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/MenuText.h"

namespace core {

struct TDisplayReadings {
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  int32_t PixelsPerInchX = 0;
  int32_t PixelsPerInchY = 0;
  int32_t ColourPlanes = 0;
  int32_t BitsPerPixel = 0;
};

// Flags summed into the check code.
constexpr int kFlagNot800x600 = 1;
constexpr int kFlagFewColours = 2;
constexpr int kFlagNot96Dpi = 4;

// 0..7: the sum of the flags above for these readings. Below 2 passes.
int DisplayCheckCode(const TDisplayReadings& r);

// "Vous devez reconfigurer l'affichage" followed by the suffix that the code selects
// (codes 2..7; any other code gives the bare prefix).
std::string DisplayAdvice(int code);

// The DirectX line's text, %1 standing for the download address.
inline constexpr const char* kDirectXAdvice = MENU_TEXT(
    "TestConfig",
    "Vous devez installer Microsoft DirectX 6 minimum. Pour ce, lancez l'exécution de "
    "dxsetup.exe depuis le CD-ROM ou téléchargez le module manquant depuis %1 avant "
    "de l'exécuter.");

// The DirectX line: `text` (kDirectXAdvice or a translation of it) with the download address
// in place of its %1; a translation may leave the address out.
std::string DirectXAdvice(const std::string& downloadAddress,
                          std::string_view text = kDirectXAdvice);

// What is wrong with the display, one plain-English line per reason, each saying what to do.
std::vector<std::string> DisplayProblems(const TDisplayReadings& r, bool directXOk);

// True when the low 16 bits of the setup library's version (the minor number) are 6 or more.
bool IsDirectX6OrLater(uint32_t version);

}  // namespace core
