#pragma once
// The screen as RandR 1.2 describes it (CRTCs, outputs, modes), and the one switch the menu
// makes of it: a layout whose single CRTC can be set to another mode and set back exactly.
// Plain numbers only, so that the decision is tested without a server and the layouts can be
// handed to the guardian as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

constexpr uint16_t kRotateNormal = 1;  // RandR's RR_Rotate_0, no reflection

// What a CRTC shows: everything a restore sets back.
struct CrtcState {
  uint32_t Crtc = 0;
  uint32_t Mode = 0;  // 0: the CRTC is off
  int X = 0, Y = 0;
  uint16_t Rotation = kRotateNormal;
  std::vector<uint32_t> Outputs;
  bool operator==(const CrtcState&) const = default;
};

// The screen's size with the one CRTC that drives it.
struct ScreenLayout {
  int Width = 0, Height = 0;
  int WidthMm = 0, HeightMm = 0;
  CrtcState Crtc;
};

struct ModeReading {
  uint32_t Id = 0;
  int Width = 0, Height = 0;
  int Rate = 0;  // refresh in whole hertz, rounded
};

struct CrtcReading {
  CrtcState State;
  int Width = 0, Height = 0;  // the area it covers on the screen
  bool Transformed = false;   // a transform other than the identity (a scale, say)
};

struct OutputReading {
  uint32_t Id = 0;
  std::vector<uint32_t> Modes;
};

struct ScreenReading {
  int Width = 0, Height = 0;
  int WidthMm = 0, HeightMm = 0;
  std::vector<CrtcReading> Crtcs;
  std::vector<OutputReading> Outputs;
  std::vector<ModeReading> Modes;
};

// The screen before the switch, and as the switch leaves it.
struct ScreenSwitch {
  ScreenLayout Before;
  ScreenLayout After;
};

// The switch to width x height (at `rate` hertz when it is not 0), or why there is none: the
// screen must be driven by one CRTC, untransformed and upright, at the origin and the size of
// the screen, and each of its outputs must offer such a mode. Anything else could not be put
// back by setting that CRTC alone.
struct SwitchPlan {
  std::optional<ScreenSwitch> Switch;
  std::string Refusal;  // one phrase when there is no switch
};
SwitchPlan PlanScreenSwitch(const ScreenReading& screen, int width, int height, int rate = 0);

// True when the screen is still as `set` left it: its size, and its CRTC in the same state.
// The millimetres are not compared: they follow the size.
bool IsAsSet(const ScreenReading& screen, const ScreenLayout& set);

// A layout as one line of decimal numbers, and back; nothing for a line that is not one.
std::string EncodeLayout(const ScreenLayout& layout);
std::optional<ScreenLayout> DecodeLayout(std::string_view text);

}  // namespace core
