// One writer of pictures into X windows: shared-memory puts of frames, and converted copies of
// whole windows where Qt cannot paint. The server says it has read a shared-memory put by a
// completion event; those are collected, without waiting, when room is next asked for, so a
// frame costs the program no wake-up of its own.
#include "sys/WindowWriter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "sys/XConnection.h"

namespace sys {
namespace {

// Bytes of shared memory at first: a frame's box fits at 32 bits (the title and the turned
// button, about 850 KB); enlarged frames grow the segment. Pages are touched only as far as
// a frame reaches.
constexpr size_t kSharedBytes = size_t{1} << 20;

// The TrueColor layouts Qt's backing store paints on (in either order of red and blue), and
// those of them whose pixels the writer puts as they are.
struct VisualLayout {
  int depth, bitsPerPixel;
  unsigned long red, green, blue;
  WindowWriter::Pixels pixels;  // in this order of red and blue, in the host's byte order
};
constexpr VisualLayout kLayouts[] = {
    {24, 32, 0xff0000, 0xff00, 0xff, WindowWriter::Pixels::kXrgb32},
    {32, 32, 0xff0000, 0xff00, 0xff, WindowWriter::Pixels::kXrgb32},
    {30, 32, 0x3ff00000, 0xffc00, 0x3ff, WindowWriter::Pixels::kOther},
    {32, 32, 0x3ff00000, 0xffc00, 0x3ff, WindowWriter::Pixels::kOther},
    {16, 16, 0xf800, 0x7e0, 0x1f, WindowWriter::Pixels::kRgb565},
    {15, 16, 0x7c00, 0x3e0, 0x1f, WindowWriter::Pixels::kRgb555},
};

// The layout of a visual at a depth, and whether its red and blue are in the table's order;
// nothing when Qt cannot paint on it. DirectColor is left out: Qt takes its channel tables
// for ramps, which they need not be.
const VisualLayout* LayoutOf(const Visual* visual, int depth, int bitsPerPixel, bool* inOrder) {
  if (visual->c_class != TrueColor) return nullptr;
  for (const VisualLayout& l : kLayouts) {
    if (l.depth != depth || l.bitsPerPixel != bitsPerPixel || visual->green_mask != l.green) {
      continue;
    }
    *inOrder = visual->red_mask == l.red && visual->blue_mask == l.blue;
    if (*inOrder || (visual->red_mask == l.blue && visual->blue_mask == l.red)) return &l;
  }
  return nullptr;
}

// Errors of the requests made within a scope are the writer's: noted, never fatal; every other
// error goes to the handler that was there before. Failed() waits for the server to have
// answered the scope's requests; the errors of a scope nobody asks about are dropped as they
// come.
class ErrorScope {
 public:
  explicit ErrorScope(Display* dpy) : dpy_(dpy), first_(NextRequest(dpy)) {
    // Set at every scope: the toolkit puts its own handler in place when it starts.
    XErrorHandler current = XSetErrorHandler(&Note);
    if (current != &Note) previous_ = current;
    // Ranges the server has answered past are done with.
    std::erase_if(ranges_, [](const Range& r) {
      return r.last != kOpen && LastKnownRequestProcessed(r.dpy) >= r.last;
    });
    ranges_.push_back({dpy, first_, kOpen, false});
  }
  ~ErrorScope() {
    Range* r = Find();
    if (r == nullptr) return;
    r->last = NextRequest(dpy_) - 1;
    if (r->last < r->first || synced_) ranges_.erase(ranges_.begin() + (r - ranges_.data()));
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

  // Sends the requests and waits for the server to have carried them out.
  bool Failed() {
    XSync(dpy_, False);
    synced_ = true;
    const Range* r = Find();
    return r != nullptr && r->failed;
  }

 private:
  static constexpr unsigned long kOpen = ULONG_MAX;
  struct Range {
    Display* dpy;
    unsigned long first, last;
    bool failed;
  };
  Range* Find() {
    for (Range& r : ranges_) {
      if (r.dpy == dpy_ && r.first == first_) return &r;
    }
    return nullptr;
  }
  static int Note(Display* dpy, XErrorEvent* e) {
    bool ours = false;
    for (Range& r : ranges_) {
      if (r.dpy == dpy && e->serial >= r.first && e->serial <= r.last) r.failed = ours = true;
    }
    if (ours) return 0;
    return previous_ != nullptr ? previous_(dpy, e) : 0;
  }

  Display* dpy_;
  unsigned long first_;
  bool synced_ = false;
  static inline XErrorHandler previous_ = nullptr;
  static inline std::vector<Range> ranges_;
};

bool HostIsLittleEndian() { return std::endian::native == std::endian::little; }

// Whether the Render extension's nearest-pixel transform by 1/scale, in its 16.16 fixed point
// (rounded down), samples each of `pixels` source pixels for exactly its own scale pixels: a
// destination pixel is sampled at its centre, and the rounding error grows with the distance.
bool LandsExactly(int scale, int pixels) {
  constexpr int64_t kOne = 65536;
  const int64_t step = kOne / scale;
  const int64_t last = pixels - 1;  // the farthest source pixel, whose square errs the most
  for (const int64_t i : {last * scale, last * scale + scale - 1}) {
    const int64_t at = (2 * i + 1) * step / 2;
    if (at - 1 < last * kOne || at + 1 >= (last + 1) * kOne) return false;
  }
  return true;
}

// Sets a GC's clip to `rects`, or takes it away when there are none.
void ClipGc(Display* dpy, GC gc, std::vector<XRectangle>& rects, bool* clipped) {
  if (!rects.empty()) {
    XSetClipRectangles(dpy, gc, 0, 0, rects.data(), int(rects.size()), Unsorted);
    *clipped = true;
  } else if (*clipped) {
    XSetClipMask(dpy, gc, None);
    *clipped = false;
  }
}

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
  Display* dpy = XConnection();
  if (dpy == nullptr) return true;
  const int screen = DefaultScreen(dpy);
  const int depth = DefaultDepth(dpy, screen);
  bool inOrder = false;
  return LayoutOf(DefaultVisual(dpy, screen), depth, PixmapBitsPerPixel(dpy, depth), &inOrder) !=
         nullptr;
}

bool ServerShapesWindows() {
  Display* dpy = XConnection();
  int event = 0, error = 0;
  return dpy != nullptr && XShapeQueryExtension(dpy, &event, &error);
}

bool SetWindowBackground(unsigned long window, uint32_t rgb) {
  Display* dpy = XConnection();
  if (dpy == nullptr || window == 0) return false;
  ErrorScope errors(dpy);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, window, &attrs) || attrs.c_class == InputOnly) return false;
  unsigned long pixel;
  if (attrs.visual->c_class == TrueColor) {
    pixel = MaskedPixels(attrs.visual)(rgb);
  } else {  // through the colormap the screen shows, as the pictures put there
    const ShownColormap shown = ColormapShown(dpy, window, attrs);
    pixel = PixelsOfColormap(dpy, shown.colormap, shown.visual)(rgb);
  }
  XSetWindowBackground(dpy, window, pixel);
  if (attrs.map_state == IsViewable) XClearWindow(dpy, window);
  return !errors.Failed();
}

struct WindowWriter::XState {
  Display* dpy = nullptr;
  XWindowAttributes attributes{};
  GC gc = nullptr;
  // The segment, when the server shares memory with us.
  XShmSegmentInfo segment{};
  size_t bytes = 0;  // of the segment
  bool attached = false;
  bool shared = false;         // the server shares memory with this program, as far as known
  bool clipped = false;        // the GC holds a clip
  int completion = 0;          // the event type of a finished put
  size_t used = 0;             // bytes of the segment taken by puts not yet known to be read
  int pending = 0;             // puts whose completion has not come
  std::vector<uint8_t> spare;  // the room of a picture the segment cannot hold
  XShmSegmentInfo once{};      // the segment of a put made once, while it is made
  // Enlarging by the X server: the room goes as it is into a pixmap, from which the Render
  // extension's nearest-pixel transform draws it enlarged into the window. Asked for at the
  // first enlarged put only; no format when the server cannot.
  bool renderAsked = false;
  XRenderPictFormat* format = nullptr;  // the window's
  Picture windowPicture = 0;
  bool windowPictureClipped = false;
  Pixmap pixmap = 0;
  Picture pixmapPicture = 0;
  GC pixmapGc = nullptr;
  bool pixmapClipped = false;
  int pixmapWidth = 0, pixmapHeight = 0, pixmapScale = 0;
  // Frees the pixmap and its picture.
  void DropPixmap() {
    if (pixmapPicture != 0) XRenderFreePicture(dpy, pixmapPicture);
    if (pixmapGc != nullptr) XFreeGC(dpy, pixmapGc);
    if (pixmap != 0) XFreePixmap(dpy, pixmap);
    pixmapPicture = 0;
    pixmapGc = nullptr;
    pixmap = 0;
    pixmapWidth = pixmapHeight = pixmapScale = 0;
    pixmapClipped = false;
  }
};

std::unique_ptr<WindowWriter> WindowWriter::Open(unsigned long window) {
  Display* dpy = XConnection();
  if (dpy == nullptr || window == 0) return nullptr;
  auto x = std::make_unique<XState>();
  x->dpy = dpy;
  {
    ErrorScope errors(dpy);
    if (!XGetWindowAttributes(dpy, window, &x->attributes) || x->attributes.visual == nullptr ||
        x->attributes.c_class == InputOnly) {
      return nullptr;
    }
  }
  auto writer = std::unique_ptr<WindowWriter>(new WindowWriter);
  writer->window_ = window;
  const int depth = x->attributes.depth;
  bool inOrder = false;
  const VisualLayout* layout =
      LayoutOf(x->attributes.visual, depth, PixmapBitsPerPixel(dpy, depth), &inOrder);
  if (layout != nullptr && inOrder && (ImageByteOrder(dpy) == LSBFirst) == HostIsLittleEndian()) {
    writer->layout_ = layout->pixels;
  }
  XGCValues values;
  values.graphics_exposures = False;
  // A converted copy shows the windows inside too; frames leave them alone.
  values.subwindow_mode = writer->layout_ == Pixels::kOther ? IncludeInferiors : ClipByChildren;
  x->gc = XCreateGC(dpy, window, GCGraphicsExposures | GCSubwindowMode, &values);
  writer->x_ = std::move(x);
  // Shared memory works only with a server on this machine. The segment is made now, before
  // the window shows: made with the first frame, its round trip woke the running menu.
  if (writer->layout_ != Pixels::kOther && XShmQueryExtension(dpy)) writer->Share(kSharedBytes);
  writer->x_->shared = writer->x_->attached;
  return writer;
}

namespace {

// Shares a new segment of `bytes` with the server through `segment`; false when it cannot.
// Once both sides hold it, it goes as soon as both have let it go.
bool AttachSegment(Display* dpy, XShmSegmentInfo* segment, size_t bytes) {
  segment->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment->shmid < 0) return false;
  bool attached = false;
  void* at = shmat(segment->shmid, nullptr, 0);
  if (at != reinterpret_cast<void*>(-1)) {
    segment->shmaddr = static_cast<char*>(at);
    segment->readOnly = True;
    // A server elsewhere refuses the attach with an error.
    ErrorScope errors(dpy);
    const Status sent = XShmAttach(dpy, segment);
    attached = sent != 0 && !errors.Failed();
    if (!attached) shmdt(at);
  }
  shmctl(segment->shmid, IPC_RMID, nullptr);
  return attached;
}

}  // namespace

void WindowWriter::Share(size_t bytes) {
  XState& s = *x_;
  if (s.attached) {
    XShmDetach(s.dpy, &s.segment);
    Drain(true);  // every put from it has been read
    shmdt(s.segment.shmaddr);
    s.attached = false;
  }
  s.attached = AttachSegment(s.dpy, &s.segment, bytes);
  if (s.attached) {
    s.completion = XShmGetEventBase(s.dpy) + ShmCompletion;
    s.bytes = bytes;
  }
}

WindowWriter::~WindowWriter() {
  XState& s = *x_;
  ErrorScope errors(s.dpy);
  GiveBackOnce();
  if (s.attached) {
    XShmDetach(s.dpy, &s.segment);
    Drain(true);
    shmdt(s.segment.shmaddr);
  }
  s.DropPixmap();
  if (s.windowPicture != 0) XRenderFreePicture(s.dpy, s.windowPicture);
  if (s.gc != nullptr) XFreeGC(s.dpy, s.gc);
  XFlush(s.dpy);
}

bool WindowWriter::Enlarges(int scale, int width, int height) const {
  if (scale < 2 || layout_ == Pixels::kOther) return false;
  XState& s = *x_;
  if (!s.renderAsked) {
    s.renderAsked = true;
    int event = 0, error = 0;
    if (XRenderQueryExtension(s.dpy, &event, &error)) {
      s.format = XRenderFindVisualFormat(s.dpy, s.attributes.visual);
    }
  }
  return s.format != nullptr && LandsExactly(scale, width) && LandsExactly(scale, height);
}

void WindowWriter::Drain(bool wait) {
  XState& s = *x_;
  if (wait) XSync(s.dpy, False);
  // Only this writer's: another's (one closed meanwhile) say nothing of this segment.
  struct Ours {
    int type;
    ShmSeg segment;
  } ours{s.completion, s.segment.shmseg};
  auto isOurs = [](Display*, XEvent* e, XPointer arg) -> Bool {
    const auto* o = reinterpret_cast<const Ours*>(arg);
    return e->type == o->type && reinterpret_cast<XShmCompletionEvent*>(e)->shmseg == o->segment;
  };
  XEvent event;
  while ((wait || s.pending > 0) &&
         XCheckIfEvent(s.dpy, &event, isOurs, reinterpret_cast<XPointer>(&ours))) {
    --s.pending;
  }
  // After a round trip every put has been read, answered or refused.
  if (wait || s.pending <= 0) {
    s.pending = 0;
    s.used = 0;
  }
}

uint8_t* WindowWriter::Room(int width, int height, int* stride, bool once) {
  XState& s = *x_;
  GiveBackOnce();  // a room asked for and never put
  width_ = width;
  height_ = height;
  stride_ = (width * BytesPerPixel() + 3) & ~3;  // rows padded to 32 bits, as Xlib wants
  const size_t bytes = size_t(stride_) * size_t(height);
  *stride = stride_;
  roomShared_ = false;
  roomOnce_ = once;
  if (once && s.shared && AttachSegment(s.dpy, &s.once, bytes)) {
    roomShared_ = true;
    room_ = reinterpret_cast<uint8_t*>(s.once.shmaddr);
    return room_;
  }
  // A segment that was shared once grows to what a put needs; refused, the socket serves.
  // It grows to just what the largest put needs, in steps of 64 KiB: what it holds stays
  // resident (a frame enlarged three times by the program takes about 7 MB, by the X server
  // about 0.8 MB).
  constexpr size_t kStep = size_t{1} << 16;
  if (!once && s.attached && bytes > s.bytes) Share((bytes + kStep - 1) / kStep * kStep);
  if (!once && s.attached && bytes <= s.bytes) {
    if (s.pending > 0) Drain(false);
    if (s.used + bytes > s.bytes) Drain(true);
    room_ = reinterpret_cast<uint8_t*>(s.segment.shmaddr) + s.used;
    roomShared_ = true;
    return room_;
  }
  s.spare.resize(bytes);
  room_ = s.spare.data();
  return room_;
}

void WindowWriter::GiveBackOnce() {
  if (!roomOnce_) return;
  XState& s = *x_;
  roomOnce_ = false;
  if (roomShared_) {
    // The server reads the put before it lets the segment go.
    XShmDetach(s.dpy, &s.once);
    XSync(s.dpy, False);
    shmdt(s.once.shmaddr);
    s.once = XShmSegmentInfo{};
  } else {
    std::vector<uint8_t>().swap(s.spare);
  }
  room_ = nullptr;
}

void WindowWriter::Put(int x, int y, const std::vector<Rect>& clip, int scale) {
  XState& s = *x_;
  if (room_ == nullptr) return;
  // A window destroyed meanwhile takes nothing, and that is not an error.
  ErrorScope errors(s.dpy);
  std::vector<XRectangle> rects;
  rects.reserve(clip.size());
  for (const Rect& r : clip) {
    rects.push_back({short(r.x), short(r.y), (unsigned short)(r.width),
                     (unsigned short)(r.height)});
  }
  const bool enlarged = Enlarges(scale, width_, height_);
  Drawable target = window_;
  GC gc = s.gc;
  int atX = x, atY = y;
  if (enlarged) {
    if (width_ > s.pixmapWidth || height_ > s.pixmapHeight) {
      // Grown to the largest picture put so far; what it held need not last past a put.
      const int w = std::max(width_, s.pixmapWidth), h = std::max(height_, s.pixmapHeight);
      s.DropPixmap();
      s.pixmap = XCreatePixmap(s.dpy, window_, unsigned(w), unsigned(h),
                               unsigned(s.attributes.depth));
      XGCValues values;
      values.graphics_exposures = False;
      s.pixmapGc = XCreateGC(s.dpy, s.pixmap, GCGraphicsExposures, &values);
      s.pixmapPicture = XRenderCreatePicture(s.dpy, s.pixmap, s.format, 0, nullptr);
      XRenderSetPictureFilter(s.dpy, s.pixmapPicture, FilterNearest, nullptr, 0);
      s.pixmapWidth = w;
      s.pixmapHeight = h;
    }
    if (s.pixmapScale != scale) {
      const XFixed step = XFixed(65536 / scale);  // rounded down, as LandsExactly counts
      XTransform t = {{{step, 0, 0}, {0, step, 0}, {0, 0, 65536}}};
      XRenderSetPictureTransform(s.dpy, s.pixmapPicture, &t);
      s.pixmapScale = scale;
    }
    if (s.windowPicture == 0) {
      s.windowPicture = XRenderCreatePicture(s.dpy, window_, s.format, 0, nullptr);
    }
    // Into the pixmap only what will be shown, in the room's own pixels.
    std::vector<XRectangle> inRoom;
    inRoom.reserve(rects.size());
    for (const Rect& r : clip) {
      const int left = std::max(0, r.x - x) / scale, top = std::max(0, r.y - y) / scale;
      const int right = (r.x + r.width - x + scale - 1) / scale;
      const int bottom = (r.y + r.height - y + scale - 1) / scale;
      if (right > left && bottom > top) {
        inRoom.push_back({short(left), short(top), (unsigned short)(right - left),
                          (unsigned short)(bottom - top)});
      }
    }
    ClipGc(s.dpy, s.pixmapGc, inRoom, &s.pixmapClipped);
    target = s.pixmap;
    gc = s.pixmapGc;
    atX = atY = 0;
  } else {
    ClipGc(s.dpy, s.gc, rects, &s.clipped);
  }
  Visual* visual = s.attributes.visual;
  const auto depth = unsigned(s.attributes.depth);
  if (roomShared_) {
    XShmSegmentInfo* segment = roomOnce_ ? &s.once : &s.segment;
    XImage* image = XShmCreateImage(s.dpy, visual, depth, ZPixmap, reinterpret_cast<char*>(room_),
                                    segment, unsigned(width_), unsigned(height_));
    if (image != nullptr) {
      // A put made once is known to be read when its segment goes: no completion to wait for.
      XShmPutImage(s.dpy, target, gc, image, 0, 0, atX, atY, unsigned(width_), unsigned(height_),
                   !roomOnce_);
      XFree(image);  // the structure only: its pixels are the segment's
      if (!roomOnce_) {
        ++s.pending;
        s.used += (size_t(stride_) * size_t(height_) + 63) & ~size_t{63};
      }
    }
  } else {
    XImage* image = XCreateImage(s.dpy, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(room_),
                                 unsigned(width_), unsigned(height_), 32, stride_);
    if (image != nullptr) {
      XPutImage(s.dpy, target, gc, image, 0, 0, atX, atY, unsigned(width_), unsigned(height_));
      image->data = nullptr;  // the spare buffer stays ours
      XDestroyImage(image);
    }
  }
  if (enlarged) {
    // The one request that shows the picture.
    if (!rects.empty()) {
      XRenderSetPictureClipRectangles(s.dpy, s.windowPicture, 0, 0, rects.data(),
                                      int(rects.size()));
      s.windowPictureClipped = true;
    } else if (s.windowPictureClipped) {
      XRenderPictureAttributes none{};
      none.clip_mask = None;
      XRenderChangePicture(s.dpy, s.windowPicture, CPClipMask, &none);
      s.windowPictureClipped = false;
    }
    XRenderComposite(s.dpy, PictOpSrc, s.pixmapPicture, None, s.windowPicture, 0, 0, 0, 0, x, y,
                     unsigned(width_ * scale), unsigned(height_ * scale));
  }
  GiveBackOnce();
  room_ = nullptr;
  XFlush(s.dpy);
}

void WindowWriter::SetGround(uint32_t rgb, bool clear) {
  XState& s = *x_;
  ErrorScope errors(s.dpy);
  XSetWindowBackground(s.dpy, window_, MaskedPixels(s.attributes.visual)(rgb));
  if (clear) XClearWindow(s.dpy, window_);
  XFlush(s.dpy);
}

void WindowWriter::PutRows(const uint8_t* rows, int width, int height, int stride, int x, int y,
                           const std::vector<Rect>& clip) {
  XState& s = *x_;
  if (rows == nullptr || width <= 0 || height <= 0) return;
  ErrorScope errors(s.dpy);
  std::vector<XRectangle> rects;
  rects.reserve(clip.size());
  for (const Rect& r : clip) {
    rects.push_back({short(r.x), short(r.y), (unsigned short)(r.width), (unsigned short)(r.height)});
  }
  ClipGc(s.dpy, s.gc, rects, &s.clipped);
  XImage* image = XCreateImage(s.dpy, s.attributes.visual, unsigned(s.attributes.depth), ZPixmap,
                               0, reinterpret_cast<char*>(const_cast<uint8_t*>(rows)),
                               unsigned(width), unsigned(height), 32, stride);
  if (image == nullptr) return;
  // Whole rows as Xlib sends them: it writes them to the socket as they are, without a copy.
  XPutImage(s.dpy, window_, s.gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
  image->data = nullptr;  // the rows stay the caller's
  XDestroyImage(image);
  XFlush(s.dpy);
}

bool WindowWriter::PutConverted(int width, int height, const uint32_t* argb32, int stride) {
  XState& s = *x_;
  if (argb32 == nullptr || width <= 0 || height <= 0) return false;
  ErrorScope errors(s.dpy);
  XWindowAttributes& attrs = s.attributes;
  if (!XGetWindowAttributes(s.dpy, window_, &attrs) || attrs.map_state != IsViewable) {
    return false;
  }
  width = std::min(width, attrs.width);
  height = std::min(height, attrs.height);
  if (width <= 0 || height <= 0) return true;

  std::unique_ptr<XImage, ImageDeleter> image(XCreateImage(
      s.dpy, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap, 0, nullptr,
      static_cast<unsigned>(width), static_cast<unsigned>(height), BitmapPad(s.dpy), 0));
  if (!image) return false;
  image->data = static_cast<char*>(
      std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height)));
  if (image->data == nullptr) return false;

  const ShownColormap shown = ColormapShown(s.dpy, window_, attrs);
  if (shown.visual->c_class == TrueColor) {
    Convert(image.get(), argb32, stride, MaskedPixels(shown.visual));
  } else {
    // DirectColor too: its channel tables are writable, and need not hold ramps.
    Convert(image.get(), argb32, stride, PixelsOfColormap(s.dpy, shown.colormap, shown.visual));
  }
  if (s.clipped) {
    XSetClipMask(s.dpy, s.gc, None);
    s.clipped = false;
  }
  XPutImage(s.dpy, window_, s.gc, image.get(), 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  return !errors.Failed();
}

}  // namespace sys
