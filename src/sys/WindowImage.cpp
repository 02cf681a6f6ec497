// Pictures put into X windows with Xlib, converted to the window's visual.
#include "sys/WindowImage.h"

#include "sys/XConnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sys {
namespace {

Display* Connection() { return XConnection(); }

// The visuals Qt's backing store has an image format for, in either order of red and blue.
bool QtPaintsVisual(const Visual* visual, int depth, int bitsPerPixel) {
  // DirectColor is left out: Qt takes its channel tables for ramps, which they need not be.
  if (visual->c_class != TrueColor) return false;
  struct Layout {
    int depth, bitsPerPixel;
    unsigned long red, green, blue;
  };
  static constexpr Layout kLayouts[] = {
      {24, 32, 0xff0000, 0xff00, 0xff},        {32, 32, 0xff0000, 0xff00, 0xff},
      {30, 32, 0x3ff00000, 0xffc00, 0x3ff},    {32, 32, 0x3ff00000, 0xffc00, 0x3ff},
      {16, 16, 0xf800, 0x7e0, 0x1f},           {15, 16, 0x7c00, 0x3e0, 0x1f},
  };
  for (const Layout& l : kLayouts) {
    if (l.depth != depth || l.bitsPerPixel != bitsPerPixel || visual->green_mask != l.green) {
      continue;
    }
    if ((visual->red_mask == l.red && visual->blue_mask == l.blue) ||
        (visual->red_mask == l.blue && visual->blue_mask == l.red)) {
      return true;
    }
  }
  return false;
}

// Errors of our requests (a window destroyed meanwhile) are noted, not fatal: the scope's
// requests are answered before the previous handler is put back.
class ErrorScope {
 public:
  explicit ErrorScope(Display* dpy) : dpy_(dpy), previous_(XSetErrorHandler(&Note)) {
    failed_ = false;
  }
  ~ErrorScope() {
    if (!synced_) XSync(dpy_, False);
    XSetErrorHandler(previous_);
  }
  // Sends the requests and waits for the server to have carried them out.
  bool Failed() {
    XSync(dpy_, False);
    synced_ = true;
    return failed_;
  }

 private:
  static int Note(Display*, XErrorEvent*) {
    failed_ = true;
    return 0;
  }
  Display* dpy_;
  XErrorHandler previous_;
  bool synced_ = false;
  static inline bool failed_ = false;
};

// 8-bit channel values scaled into the fields of a TrueColor or DirectColor pixel.
class MaskedPixels {
 public:
  explicit MaskedPixels(const Visual* v) {
    Fill(red_, v->red_mask);
    Fill(green_, v->green_mask);
    Fill(blue_, v->blue_mask);
  }
  unsigned long operator()(uint32_t argb) const {
    return red_[(argb >> 16) & 0xff] | green_[(argb >> 8) & 0xff] | blue_[argb & 0xff];
  }

 private:
  static void Fill(unsigned long* table, unsigned long mask) {
    int shift = mask != 0 ? std::countr_zero(mask) : 0;
    unsigned long max = mask >> shift;
    for (unsigned long v = 0; v < 256; ++v) table[v] = ((v * max + 127) / 255) << shift;
  }
  unsigned long red_[256], green_[256], blue_[256];
};

// Colours allocated in one colormap as they are needed: 16 greys (the greys of antialiased
// text) and a 6 x 6 x 6 cube for the other colours, finer on DirectColor. When the colormap is full, the nearest
// of its cells stands in (on DirectColor, where a cell is a triple of channel entries, the
// nearest of the colours allocated here).
class ColormapPixels {
 public:
  ColormapPixels(Display* dpy, Colormap colormap, const Visual* visual)
      : dpy_(dpy), colormap_(colormap), entries_(visual->map_entries),
        direct_(visual->c_class == DirectColor) {
    if (direct_ && entries_ >= 256) {
      // Channel tables of 256 entries each hold a finer ramp and cube.
      greys_ = 64;
      cube_ = 16;
    }
    // Black and white first, so that they are exact however few cells are free.
    ForQuantised(Pack(0, 0, 0));
    ForQuantised(Pack(255, 255, 255));
  }

  unsigned long operator()(uint32_t argb) {
    uint32_t rgb = argb & 0xffffff;
    if (rgb == lastRgb_) return lastPixel_;
    auto it = exact_.find(rgb);
    unsigned long pixel;
    if (it != exact_.end()) {
      pixel = it->second;
    } else {
      pixel = ForQuantised(Quantise(rgb));
      if (exact_.size() >= kMaxExact) exact_.clear();
      exact_.emplace(rgb, pixel);
    }
    lastRgb_ = rgb;
    lastPixel_ = pixel;
    return pixel;
  }

 private:
  static constexpr int kGreyTolerance = 10;
  static constexpr size_t kMaxExact = 1 << 16;
  struct Cell {
    int r, g, b;
    unsigned long pixel;
  };

  static uint32_t Pack(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

  uint32_t Quantise(uint32_t rgb) const {
    int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    auto level = [](int v, int levels) {
      return (v * (levels - 1) + 127) / 255 * 255 / (levels - 1);
    };
    if (std::max({r, g, b}) - std::min({r, g, b}) <= kGreyTolerance) {
      int grey = level((r + g + b + 1) / 3, greys_);
      return Pack(grey, grey, grey);
    }
    return Pack(level(r, cube_), level(g, cube_), level(b, cube_));
  }

  unsigned long ForQuantised(uint32_t q) {
    auto it = quantised_.find(q);
    if (it != quantised_.end()) return it->second;
    XColor c{};
    c.red = static_cast<unsigned short>(((q >> 16) & 0xff) * 257);
    c.green = static_cast<unsigned short>(((q >> 8) & 0xff) * 257);
    c.blue = static_cast<unsigned short>((q & 0xff) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    unsigned long pixel;
    if (!full_ && XAllocColor(dpy_, colormap_, &c)) {
      pixel = c.pixel;
      allocated_.push_back({c.red >> 8, c.green >> 8, c.blue >> 8, c.pixel});
    } else {
      full_ = true;  // later colours go straight to the nearest cell
      pixel = Nearest(q);
    }
    quantised_.emplace(q, pixel);
    return pixel;
  }

  unsigned long Nearest(uint32_t q) {
    if (!direct_ && cells_.empty()) {
      // A full colormap has every cell taken: all of them are candidates.
      std::vector<XColor> colors(static_cast<size_t>(std::max(entries_, 1)));
      for (size_t i = 0; i < colors.size(); ++i) colors[i].pixel = i;
      XQueryColors(dpy_, colormap_, colors.data(), static_cast<int>(colors.size()));
      for (const XColor& c : colors) {
        cells_.push_back({c.red >> 8, c.green >> 8, c.blue >> 8, c.pixel});
      }
    }
    const std::vector<Cell>& candidates = direct_ ? allocated_ : cells_;
    int r = (q >> 16) & 0xff, g = (q >> 8) & 0xff, b = q & 0xff;
    long best = std::numeric_limits<long>::max();
    unsigned long pixel = 0;
    for (const Cell& c : candidates) {
      long d = 3L * (c.r - r) * (c.r - r) + 4L * (c.g - g) * (c.g - g) +
               2L * (c.b - b) * (c.b - b);
      if (d < best) {
        best = d;
        pixel = c.pixel;
      }
    }
    return pixel;
  }

  Display* dpy_;
  Colormap colormap_;
  int entries_;
  bool direct_;
  int greys_ = 16, cube_ = 6;
  bool full_ = false;
  uint32_t lastRgb_ = 0xffffffff;  // no colour: the alpha byte is masked off
  unsigned long lastPixel_ = 0;
  std::unordered_map<uint32_t, unsigned long> exact_, quantised_;
  std::vector<Cell> allocated_, cells_;
};

ColormapPixels& PixelsOfColormap(Display* dpy, Colormap colormap, const Visual* visual) {
  static std::unordered_map<Colormap, std::unique_ptr<ColormapPixels>> byColormap;
  auto& slot = byColormap[colormap];
  if (!slot) slot = std::make_unique<ColormapPixels>(dpy, colormap, visual);
  return *slot;
}

// Fills a Z-format image, storing pixels directly when its layout is the host's.
template <class PixelOf>
void Convert(XImage* image, const uint32_t* src, int stride, PixelOf&& pixelOf) {
  const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  const int bpp = image->bits_per_pixel;
  const bool direct = bpp == 8 || ((bpp == 16 || bpp == 32) && image->byte_order == hostOrder);
  for (int y = 0; y < image->height; ++y) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const unsigned char*>(src) + static_cast<ptrdiff_t>(y) * stride);
    char* row = image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    if (!direct) {
      for (int x = 0; x < image->width; ++x) XPutPixel(image, x, y, pixelOf(in[x]));
    } else if (bpp == 8) {
      auto* out = reinterpret_cast<uint8_t*>(row);
      for (int x = 0; x < image->width; ++x) out[x] = static_cast<uint8_t>(pixelOf(in[x]));
    } else if (bpp == 16) {
      auto* out = reinterpret_cast<uint16_t*>(row);
      for (int x = 0; x < image->width; ++x) out[x] = static_cast<uint16_t>(pixelOf(in[x]));
    } else {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < image->width; ++x) out[x] = static_cast<uint32_t>(pixelOf(in[x]));
    }
  }
}

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// The colormap through which the screen shows a window's pixels, with its visual.
struct ShownColormap {
  Colormap colormap;
  const Visual* visual;
};

ShownColormap ColormapShown(Display* dpy, Window window, const XWindowAttributes& attrs) {
  Screen* screen = attrs.screen;
  Colormap standard = DefaultColormapOfScreen(screen);
  if (attrs.colormap == standard) return {standard, attrs.visual};
  // Qt gives its windows colormaps of their own, which nobody installs where there is no
  // window manager, and which one installs instead of the colours of everything else
  // where there is: a window of the default visual shares the default colormap instead.
  if (attrs.visual == DefaultVisualOfScreen(screen)) {
    XSetWindowColormap(dpy, window, standard);
    return {standard, attrs.visual};
  }
  if (attrs.map_installed) return {attrs.colormap, attrs.visual};
  if (attrs.depth == DefaultDepthOfScreen(screen)) {
    // Another visual of the same depth: its pixels go through the same hardware table.
    int count = 0;
    Colormap* installed = XListInstalledColormaps(dpy, window, &count);
    bool shownStandard = installed != nullptr && std::find(installed, installed + count,
                                                           standard) != installed + count;
    if (installed != nullptr) XFree(installed);
    if (shownStandard) return {standard, DefaultVisualOfScreen(screen)};
  }
  return {attrs.colormap, attrs.visual};
}

}  // namespace

int PixmapBitsPerPixel(Display* dpy, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
  int bpp = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bpp = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bpp;
}

bool QtCanPaintOnScreen() {
  Display* dpy = Connection();
  if (dpy == nullptr) return true;
  int screen = DefaultScreen(dpy);
  int depth = DefaultDepth(dpy, screen);
  return QtPaintsVisual(DefaultVisual(dpy, screen), depth, PixmapBitsPerPixel(dpy, depth));
}

bool PutWindowImage(unsigned long window, int width, int height, const uint32_t* argb32,
                    int stride) {
  Display* dpy = Connection();
  if (dpy == nullptr || window == 0 || argb32 == nullptr || width <= 0 || height <= 0) {
    return false;
  }
  ErrorScope errors(dpy);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, window, &attrs) || attrs.c_class == InputOnly ||
      attrs.map_state != IsViewable) {
    return false;
  }
  width = std::min(width, attrs.width);
  height = std::min(height, attrs.height);
  if (width <= 0 || height <= 0) return true;

  std::unique_ptr<XImage, ImageDeleter> image(XCreateImage(
      dpy, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap, 0, nullptr,
      static_cast<unsigned>(width), static_cast<unsigned>(height), BitmapPad(dpy), 0));
  if (!image) return false;
  image->data = static_cast<char*>(
      std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height)));
  if (image->data == nullptr) return false;

  ShownColormap shown = ColormapShown(dpy, window, attrs);
  if (shown.visual->c_class == TrueColor) {
    Convert(image.get(), argb32, stride, MaskedPixels(shown.visual));
  } else {
    // DirectColor too: its channel tables are writable, and need not hold ramps.
    Convert(image.get(), argb32, stride, PixelsOfColormap(dpy, shown.colormap, shown.visual));
  }

  // Drawn through child windows too: the picture shows them as well.
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  GC gc = XCreateGC(dpy, window, GCSubwindowMode, &values);
  XPutImage(dpy, window, gc, image.get(), 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(dpy, gc);
  return !errors.Failed();
}

bool SetWindowBackground(unsigned long window, uint32_t rgb) {
  Display* dpy = Connection();
  if (dpy == nullptr || window == 0) return false;
  ErrorScope errors(dpy);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, window, &attrs) || attrs.c_class == InputOnly) return false;
  unsigned long pixel;
  if (attrs.visual->c_class == TrueColor) {
    pixel = MaskedPixels(attrs.visual)(rgb);
  } else {  // through the colormap the screen shows, as the pictures put above
    const ShownColormap shown = ColormapShown(dpy, window, attrs);
    pixel = PixelsOfColormap(dpy, shown.colormap, shown.visual)(rgb);
  }
  XSetWindowBackground(dpy, window, pixel);
  if (attrs.map_state == IsViewable) XClearWindow(dpy, window);
  return !errors.Failed();
}

}  // namespace sys
