#pragma once
// Fixed texts of the build.

#include "core/MenuText.h"

namespace Settings {

// Where the missing drawing module can be downloaded, shown in the advice.
inline constexpr const char* DirectXDownloadAddress = "http://www.microsoft.com/directx";

// What the status line shows when no summary is on show: a web address, spaced out.
inline constexpr const char* DefaultStatusText = "w w w . q u i l l o r e . f r";

// The About line: the publisher's name and postal address.
inline constexpr const char* AboutText =
    MENU_TEXT("Settings", "varnelle korvenne, éditeur — 14, rue du Pressoir, 35000 Rennes");

}  // namespace Settings
