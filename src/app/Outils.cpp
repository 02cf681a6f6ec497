#include "app/Outils.h"

#include "core/DisplayCheck.h"
#include "dsetup/DSetup.h"
#include "sys/Platform.h"
#include "vcl/Forms.h"

namespace Outils {

std::string CurrentDirectory() {
  return vcl::Application->Platform().GetCurrentDirectory().value_or(std::string());
}

bool DirectXVersionOK() {
  uint32_t version = 0;
  uint32_t revision = 0;
  if (DirectXSetupGetVersion(&version, &revision) == 0) return false;
  return core::IsDirectX6OrLater(version);
}

bool ChangeResolution(uint16_t width, uint16_t height) {
  sys::Platform& platform = vcl::Application->Platform();
  // The first mode of the list serves only as a complete template: just the size is asked.
  sys::DevMode mode;
  if (!platform.EnumDisplaySettings(0, &mode)) return false;
  mode.dmFields = sys::DM_PELSWIDTH | sys::DM_PELSHEIGHT;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  return platform.ChangeDisplaySettings(mode, 0) == sys::DISP_CHANGE_SUCCESSFUL;
}

}  // namespace Outils
