/*
 * Reads the server's modes, outputs and CRTCs into plain core structs, and sets a layout described
 * by the same structs. A switch starts from a reading: ApplyLayout derives the starting layout
 * from it, and SetLayout picks the order of resizing and CRTC change. When a step is refused, the
 * screen is read again and led back to where it started. RestoreIfAsSet runs the same path
 * backwards, after checking that the screen still matches what the switch left.
 */
#include "sys/RandrScreen.h"

#include "sys/XErrorTrap.h"

#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>

namespace sys {
namespace {

struct ResourcesDeleter {
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesDeleter>;

// CRTC transforms came with RandR 1.3, so a 1.2 server gives true with *transforms false. Without
// the extension *transforms is not written, so the caller must initialise it.
bool HasRandr12(Display* dpy, bool* transforms) {
  int eventBase, errorBase, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor)) {
    return false;
  }
  *transforms = major > 1 || (major == 1 && minor >= 3);
  return major > 1 || (major == 1 && minor >= 2);
}

// XFixed is 16.16 fixed point, so 1.0 is 65536; the comparison is exact, and the slightest scaling
// counts as a transform.
bool IsIdentity(const XTransform& t) {
  const XFixed one = 1 << 16;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (t.matrix[row][column] != (row == column ? one : 0)) return false;
    }
  }
  return true;
}

// Sets one CRTC; false when the server answers anything but success.
bool SetCrtc(Display* dpy, XRRScreenResources* res, const core::CrtcState& state) {
  std::vector<RROutput> outputs(state.Outputs.begin(), state.Outputs.end());
  // A refusal comes in two forms, an X error or a reply with another status, and both have to be
  // checked.
  ErrorTrap trap(dpy);
  const Status status =
      XRRSetCrtcConfig(dpy, res, state.Crtc, CurrentTime, state.X, state.Y, state.Mode,
                       state.Rotation, outputs.empty() ? nullptr : outputs.data(),
                       static_cast<int>(outputs.size()));
  return trap.Finish() && status == RRSetConfigSuccess;
}

}  // namespace

std::optional<core::ScreenReading> ReadScreen(Display* dpy) {
  bool transforms = false;
  if (!HasRandr12(dpy, &transforms)) return std::nullopt;
  const Window root = DefaultRootWindow(dpy);
  Resources res(XRRGetScreenResourcesCurrent(dpy, root));
  if (!res) return std::nullopt;

  core::ScreenReading screen;
  Window unusedRoot;
  int x, y;
  unsigned width = 0, height = 0, border, depth;
  // The size is asked of the server, because Xlib's own DisplayWidth dates from the connection's
  // start unless RandR events are fed to it.
  XGetGeometry(dpy, root, &unusedRoot, &x, &y, &width, &height, &border, &depth);
  screen.Width = static_cast<int>(width);
  screen.Height = static_cast<int>(height);
  // As of this connection's start: only the size a switch is made from is read here.
  screen.WidthMm = DisplayWidthMM(dpy, DefaultScreen(dpy));
  screen.HeightMm = DisplayHeightMM(dpy, DefaultScreen(dpy));

  for (int i = 0; i < res->nmode; ++i) {
    const XRRModeInfo& m = res->modes[i];
    const double dots = static_cast<double>(m.hTotal) * m.vTotal;
    // Pixel clock over pixels per frame, blanking included: 148500000 / (2200 * 1125) gives 60. A
    // mode without totals gets rate 0 instead of a division by zero.
    const int rate = dots > 0 ? static_cast<int>(std::lround(m.dotClock / dots)) : 0;
    screen.Modes.push_back({static_cast<uint32_t>(m.id), static_cast<int>(m.width),
                            static_cast<int>(m.height), rate});
  }
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(dpy, res.get(), res->outputs[i]);
    // An output the server no longer describes is skipped, so positions in screen.Outputs need not
    // match those in res->outputs; match by id.
    if (info == nullptr) continue;
    core::OutputReading output{static_cast<uint32_t>(res->outputs[i]), {}};
    for (int k = 0; k < info->nmode; ++k) output.Modes.push_back(info->modes[k]);
    screen.Outputs.push_back(std::move(output));
    XRRFreeOutputInfo(info);
  }
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, res.get(), res->crtcs[i]);
    if (info == nullptr) continue;
    core::CrtcReading crtc;
    crtc.State = {static_cast<uint32_t>(res->crtcs[i]), static_cast<uint32_t>(info->mode),
                  info->x, info->y, static_cast<uint16_t>(info->rotation), {}};
    for (int k = 0; k < info->noutput; ++k) crtc.State.Outputs.push_back(info->outputs[k]);
    crtc.Width = static_cast<int>(info->width);
    crtc.Height = static_cast<int>(info->height);
    XRRFreeCrtcInfo(info);
    XRRCrtcTransformAttributes* attributes = nullptr;
    if (transforms && XRRGetCrtcTransform(dpy, res->crtcs[i], &attributes) && attributes) {
      crtc.Transformed = !IsIdentity(attributes->currentTransform);
      XFree(attributes);
    }
    screen.Crtcs.push_back(std::move(crtc));
  }
  return screen;
}

namespace {

// Sets the screen from `from` to `to`, both the size and the CRTC, keeping the CRTC inside
// the screen at every step. False at the first step the server refuses.
bool SetLayout(Display* dpy, XRRScreenResources* res, const core::ScreenLayout& from,
               const core::ScreenLayout& to, const core::ScreenReading& modes) {
  // An id that is not in the list, such as the 0 of a CRTC that is off, counts as 0 x 0.
  auto modeSize = [&](uint32_t id) {
    for (const core::ModeReading& mode : modes.Modes) {
      if (mode.Id == id) return std::pair{mode.Width, mode.Height};
    }
    return std::pair{0, 0};
  };
  const auto [fromWidth, fromHeight] = modeSize(from.Crtc.Mode);
  const auto [toWidth, toHeight] = modeSize(to.Crtc.Mode);
  // From 1920x1080 to 1280x720 the new picture fits the old screen, so the CRTC changes first and
  // the screen shrinks after. The other way round the screen grows first. From 1920x1080 to
  // 1080x1920 neither fits, so the CRTC is turned off in between.
  const bool newFitsOld = to.Crtc.X + toWidth <= from.Width && to.Crtc.Y + toHeight <= from.Height;
  const bool oldFitsNew =
      from.Crtc.X + fromWidth <= to.Width && from.Crtc.Y + fromHeight <= to.Height;
  const Window root = DefaultRootWindow(dpy);
  auto resize = [&] {
    ErrorTrap trap(dpy);
    XRRSetScreenSize(dpy, root, to.Width, to.Height, to.WidthMm, to.HeightMm);
    return trap.Finish();
  };
  if (newFitsOld) return SetCrtc(dpy, res, to.Crtc) && resize();
  if (!oldFitsNew) {
    core::CrtcState off = from.Crtc;
    // RandR takes mode 0 only with an empty output list; a CRTC that is off covers nothing, so any
    // screen size can follow.
    off.Mode = 0;
    off.X = off.Y = 0;
    off.Outputs.clear();
    if (!SetCrtc(dpy, res, off)) return false;
  }
  return resize() && SetCrtc(dpy, res, to.Crtc);
}

}  // namespace

bool ApplyLayout(Display* dpy, const core::ScreenLayout& to, const core::ScreenReading& now) {
  Resources res(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
  if (!res) return false;
  // The screen as it is, at the density of the layout asked for.
  core::ScreenLayout from{now.Width, now.Height, 0, 0, {}};
  // Multiplied before dividing, to keep the precision: 338 mm for 1280 pixels becomes 338 * 1920 /
  // 1280 = 507 mm for a present width of 1920.
  from.WidthMm = to.Width > 0 ? to.WidthMm * now.Width / to.Width : now.WidthMm;
  from.HeightMm = to.Height > 0 ? to.HeightMm * now.Height / to.Height : now.HeightMm;
  for (const core::CrtcReading& crtc : now.Crtcs) {
    if (crtc.State.Crtc == to.Crtc.Crtc) from.Crtc = crtc.State;
  }
  XGrabServer(dpy);  // nobody sees the steps in between
  bool ok = SetLayout(dpy, res.get(), from, to, now);
  if (!ok) {
    // What the server took of it is undone, from wherever the screen got to.
    Resources again(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
    // The way back is ordered by the size and CRTC actually reached, since the refusal may have
    // come after some steps had taken effect. Its result is dropped: ok stays false even when the
    // undoing works.
    if (const auto reached = ReadScreen(dpy); reached && again) {
      core::ScreenLayout at{reached->Width, reached->Height, to.WidthMm, to.HeightMm, to.Crtc};
      for (const core::CrtcReading& crtc : reached->Crtcs) {
        if (crtc.State.Crtc == to.Crtc.Crtc) at.Crtc = crtc.State;
      }
      SetLayout(dpy, again.get(), at, from, *reached);
    }
  }
  XUngrabServer(dpy);
  // The ungrab would otherwise sit in Xlib's buffer while other clients stay locked out.
  XSync(dpy, False);
  return ok;
}

RestoreResult RestoreIfAsSet(Display* dpy, const core::ScreenSwitch& done) {
  const std::optional<core::ScreenReading> now = ReadScreen(dpy);
  if (!now) return RestoreResult::Failed;
  if (!core::IsAsSet(*now, done.After)) return RestoreResult::Changed;
  return ApplyLayout(dpy, done.Before, *now) ? RestoreResult::Restored : RestoreResult::Failed;
}

}  // namespace sys
