#pragma once
// System utilities: each reports failure through its result alone.
#include <cstdint>
#include <string>

namespace Outils {

// The process's current directory, whole, or "" when it cannot be read.
std::string CurrentDirectory();

// True when the setup library reports drawing level 6 or later (its minor number).
bool DirectXVersionOK();

// Switches the screen to width x height, at once and without saving it as a setting.
bool ChangeResolution(uint16_t width, uint16_t height);

}  // namespace Outils
