/*
 * Plans a change of the screen's mode from a reading of its present state, and keeps what is
 * needed to go back. PlanScreenSwitch returns the layouts before and after, or the reason there is
 * no plan. IsAsSet tells whether a later reading matches a layout, and EncodeLayout and
 * DecodeLayout carry a layout through a line of decimal numbers. The code changes no screen
 * itself; it computes on the readings it is given.
 */
#include "core/ScreenLayout.h"

#include <algorithm>
#include <charconv>

namespace core {
namespace {

// The pointer leads into the reading, so it is good only while the reading lives and its list is
// unchanged. FindOutput works the same way.
const ModeReading* FindMode(const ScreenReading& screen, uint32_t id) {
  for (const ModeReading& mode : screen.Modes) {
    if (mode.Id == id) return &mode;
  }
  return nullptr;
}

const OutputReading* FindOutput(const ScreenReading& screen, uint32_t id) {
  for (const OutputReading& output : screen.Outputs) {
    if (output.Id == id) return &output;
  }
  return nullptr;
}

bool Offers(const OutputReading* output, uint32_t mode) {
  return output != nullptr &&
         std::find(output->Modes.begin(), output->Modes.end(), mode) != output->Modes.end();
}

// Millimetres for `pixels` at the density that `mm` gives `fromPixels`.
int ScaledMm(int mm, int pixels, int fromPixels) {
  if (fromPixels <= 0) return mm;
  // Adding half the divisor rounds to the nearest millimetre, and the product is taken in long
  // long so that it cannot overflow an int. 508 mm for 1920 pixels, scaled to 800, gives 407360 /
  // 1920 = 212.
  return static_cast<int>((static_cast<long long>(mm) * pixels + fromPixels / 2) / fromPixels);
}

}  // namespace

SwitchPlan PlanScreenSwitch(const ScreenReading& screen, int width, int height, int rate) {
  const CrtcReading* driving = nullptr;
  int active = 0;
  for (const CrtcReading& crtc : screen.Crtcs) {
    // A CRTC without a mode is off and does not count. After the loop driving is the last one that
    // is on, which means the only one once the checks below have passed.
    if (crtc.State.Mode == 0) continue;
    ++active;
    driving = &crtc;
  }
  if (active == 0) return {std::nullopt, "no output is on"};
  // This counts CRTCs, not outputs: several outputs that share one CRTC pass, and the mode search
  // below then asks for a mode they have in common.
  if (active > 1) return {std::nullopt, "several outputs are on"};
  if (driving->Transformed) return {std::nullopt, "the output is scaled or transformed"};
  if (driving->State.Rotation != kRotateNormal) {
    return {std::nullopt, "the output is rotated or reflected"};
  }
  // The output must start at 0, 0 and fill the screen exactly, because the plan sets the screen's
  // size to that of the one new mode.
  if (driving->State.X != 0 || driving->State.Y != 0 || driving->Width != screen.Width ||
      driving->Height != screen.Height) {
    return {std::nullopt, "the screen is larger than its output"};
  }
  if (driving->State.Outputs.empty()) return {std::nullopt, "no output is on"};

  // The first mode of the first output's list that every output of the CRTC offers.
  const OutputReading* first = FindOutput(screen, driving->State.Outputs.front());
  const ModeReading* chosen = nullptr;
  // If the first output is not in the reading the list is empty, nothing is chosen, and the caller
  // gets the "offers no" reason.
  for (uint32_t id : first != nullptr ? first->Modes : std::vector<uint32_t>{}) {
    const ModeReading* mode = FindMode(screen, id);
    if (mode == nullptr || mode->Width != width || mode->Height != height) continue;
    // A rate of 0 accepts any rate, so the earliest mode of the right size in the list wins.
    if (rate != 0 && mode->Rate != rate) continue;
    const bool everywhere = std::all_of(
        driving->State.Outputs.begin(), driving->State.Outputs.end(),
        [&](uint32_t output) { return Offers(FindOutput(screen, output), id); });
    if (everywhere) {
      chosen = mode;
      break;
    }
  }
  if (chosen == nullptr) {
    return {std::nullopt, "the output offers no " + std::to_string(width) + " x " +
                              std::to_string(height) + (rate != 0 ? " at that rate" : "")};
  }

  ScreenSwitch planned;
  planned.Before = {screen.Width, screen.Height, screen.WidthMm, screen.HeightMm, driving->State};
  // After starts as a copy, so the CRTC keeps its position, rotation and outputs; only the sizes
  // and the mode are replaced.
  planned.After = planned.Before;
  planned.After.Width = width;
  planned.After.Height = height;
  planned.After.WidthMm = ScaledMm(screen.WidthMm, width, screen.Width);
  planned.After.HeightMm = ScaledMm(screen.HeightMm, height, screen.Height);
  planned.After.Crtc.Mode = chosen->Id;
  return {planned, {}};
}

bool IsAsSet(const ScreenReading& screen, const ScreenLayout& set) {
  if (screen.Width != set.Width || screen.Height != set.Height) return false;
  // Only the CRTC the layout names is compared, with its whole state. A reading that lacks it does
  // not match, and the sizes in millimetres play no part.
  for (const CrtcReading& crtc : screen.Crtcs) {
    if (crtc.State.Crtc == set.Crtc.Crtc) return crtc.State == set.Crtc && !crtc.Transformed;
  }
  return false;
}

std::string EncodeLayout(const ScreenLayout& layout) {
  // DecodeLayout reads these by position, so the order of both must change together. The tenth
  // number counts the outputs that follow: outputs 66 and 67 end the text with "2 66 67".
  const long long head[] = {layout.Width,       layout.Height,      layout.WidthMm,
                            layout.HeightMm,    layout.Crtc.Crtc,   layout.Crtc.Mode,
                            layout.Crtc.X,      layout.Crtc.Y,      layout.Crtc.Rotation,
                            static_cast<long long>(layout.Crtc.Outputs.size())};
  std::string text;
  for (long long value : head) text += std::to_string(value) + ' ';
  for (uint32_t output : layout.Crtc.Outputs) text += std::to_string(output) + ' ';
  // Drops the blank after the last number; the ten head numbers ensure that there is one.
  text.pop_back();
  return text;
}

std::optional<ScreenLayout> DecodeLayout(std::string_view text) {
  std::vector<long long> values;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    long long value = 0;
    const auto [next, error] = std::from_chars(p, end, value);
    // from_chars skips no blanks, so a leading or doubled blank is refused here, as is a number
    // too large for long long. A single blank at the end is accepted.
    if (error != std::errc() || next == p) return std::nullopt;
    values.push_back(value);
    p = next;
    if (p < end && *p != ' ') return std::nullopt;
    if (p < end) ++p;
  }
  // The size is tested before values[9] is read. The count must then match exactly: with 2 outputs
  // there must be 12 numbers.
  if (values.size() < 10 || values[9] < 0 ||
      values.size() != 10 + static_cast<size_t>(values[9])) {
    return std::nullopt;
  }
  auto fits = [](long long v, long long lo, long long hi) { return v >= lo && v <= hi; };
  for (int i : {0, 1, 2, 3}) {
    if (!fits(values[i], 0, 0x7fffffff)) return std::nullopt;
  }
  for (size_t i = 4; i < values.size(); ++i) {
    // Positions 6 and 7 are X and Y, which may be negative and must fit 16 signed bits; the other
    // numbers from the fifth on must fit 32 unsigned bits.
    if ((i == 6 || i == 7) ? !fits(values[i], -0x8000, 0x7fff) : !fits(values[i], 0, 0xffffffff)) {
      return std::nullopt;
    }
  }
  // Rotation is kept in 16 bits, so it gets a narrower check than the loop's. With it, none of the
  // casts below can change a value.
  if (!fits(values[8], 0, 0xffff)) return std::nullopt;
  ScreenLayout layout;
  layout.Width = static_cast<int>(values[0]);
  layout.Height = static_cast<int>(values[1]);
  layout.WidthMm = static_cast<int>(values[2]);
  layout.HeightMm = static_cast<int>(values[3]);
  layout.Crtc.Crtc = static_cast<uint32_t>(values[4]);
  layout.Crtc.Mode = static_cast<uint32_t>(values[5]);
  layout.Crtc.X = static_cast<int>(values[6]);
  layout.Crtc.Y = static_cast<int>(values[7]);
  layout.Crtc.Rotation = static_cast<uint16_t>(values[8]);
  for (size_t i = 10; i < values.size(); ++i) {
    layout.Crtc.Outputs.push_back(static_cast<uint32_t>(values[i]));
  }
  return layout;
}

}  // namespace core
