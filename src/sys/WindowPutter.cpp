// Puts through MIT-SHM on the program's own Xlib connection. The server says it has read a
// put by a completion event; those are collected, without waiting, when room is next asked
// for, so a frame of puts costs the program no wake-up of its own.
#include "sys/WindowPutter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "sys/XConnection.h"

namespace sys {
namespace {

// Bytes of shared memory at first: a frame's box fits at 32 bits (the title and the turned
// button, about 850 KB); enlarged frames grow the segment. Pages are touched only as far as
// a frame reaches.
constexpr size_t kSharedBytes = size_t{1} << 20;

// Errors of puts into a window another client destroyed are expected and dropped; every
// other error goes to the handler that was there before.
XErrorHandler previousHandler = nullptr;
int shmOpcode = -1;
bool shmRefused = false;  // an error came back for a shared-memory request

int DropPutErrors(Display* dpy, XErrorEvent* e) {
  const bool ours = e->request_code == X_PutImage || e->request_code == X_CreateGC ||
                    e->request_code == X_FreeGC || e->request_code == X_GetWindowAttributes ||
                    (shmOpcode >= 0 && e->request_code == shmOpcode);
  if (shmOpcode >= 0 && e->request_code == shmOpcode) shmRefused = true;
  if (ours) return 0;
  return previousHandler != nullptr ? previousHandler(dpy, e) : 0;
}

void DropPutErrorsFromNowOn(Display* dpy) {
  if (previousHandler != nullptr) return;
  int event = 0, error = 0;
  if (!XQueryExtension(dpy, "MIT-SHM", &shmOpcode, &event, &error)) shmOpcode = -1;
  previousHandler = XSetErrorHandler(&DropPutErrors);
}

bool HostIsLittleEndian() { return std::endian::native == std::endian::little; }

}  // namespace

struct WindowPutter::XState {
  Display* dpy = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  // The segment, when the server shares memory with us.
  XShmSegmentInfo segment{};
  size_t bytes = 0;  // of the segment
  bool attached = false;
  bool clipped = false;  // the GC holds a clip
  int completion = 0;          // the event type of a finished put
  size_t used = 0;             // bytes of the segment taken by puts not yet known to be read
  int pending = 0;             // puts whose completion has not come
  std::vector<uint8_t> spare;  // the room of a picture the segment cannot hold
};

std::unique_ptr<WindowPutter> WindowPutter::Open(unsigned long window) {
  Display* dpy = XConnection();
  if (dpy == nullptr || window == 0) return nullptr;
  DropPutErrorsFromNowOn(dpy);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, window, &attributes) || attributes.visual == nullptr) {
    return nullptr;
  }
  const Visual* v = attributes.visual;
  if (v->c_class != TrueColor) return nullptr;
  if ((ImageByteOrder(dpy) == LSBFirst) != HostIsLittleEndian()) return nullptr;
  const int bitsPerPixel = PixmapBitsPerPixel(dpy, attributes.depth);

  auto putter = std::unique_ptr<WindowPutter>(new WindowPutter);
  if (bitsPerPixel == 32 && v->red_mask == 0xff0000 && v->green_mask == 0xff00 &&
      v->blue_mask == 0xff) {
    putter->layout_ = Pixels::kXrgb32;
  } else if (bitsPerPixel == 16 && v->red_mask == 0xf800 && v->green_mask == 0x7e0 &&
             v->blue_mask == 0x1f) {
    putter->layout_ = Pixels::kRgb565;
  } else if (bitsPerPixel == 16 && v->red_mask == 0x7c00 && v->green_mask == 0x3e0 &&
             v->blue_mask == 0x1f) {
    putter->layout_ = Pixels::kRgb555;
  } else {
    return nullptr;
  }
  putter->window_ = window;
  auto x = std::make_unique<XState>();
  x->dpy = dpy;
  x->visual = attributes.visual;
  x->depth = attributes.depth;
  XGCValues values;
  values.graphics_exposures = False;
  x->gc = XCreateGC(dpy, window, GCGraphicsExposures, &values);

  putter->x_ = std::move(x);
  // Shared memory works only with a server on this machine.
  if (XShmQueryExtension(dpy)) putter->Share(kSharedBytes);
  return putter;
}

void WindowPutter::Share(size_t bytes) {
  XState& s = *x_;
  if (s.attached) {
    XShmDetach(s.dpy, &s.segment);
    XSync(s.dpy, False);  // every put from it has been read
    shmdt(s.segment.shmaddr);
    s.attached = false;
    s.pending = 0;
    s.used = 0;
  }
  s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s.segment.shmid < 0) return;
  void* at = shmat(s.segment.shmid, nullptr, 0);
  if (at != reinterpret_cast<void*>(-1)) {
    s.segment.shmaddr = static_cast<char*>(at);
    s.segment.readOnly = True;
    // A server elsewhere refuses the attach with an error; the round trip brings it.
    shmRefused = false;
    const Status sent = XShmAttach(s.dpy, &s.segment);
    XSync(s.dpy, False);
    s.attached = sent != 0 && !shmRefused;
    if (s.attached) {
      s.completion = XShmGetEventBase(s.dpy) + ShmCompletion;
      s.bytes = bytes;
    } else {
      shmdt(at);
    }
  }
  // Both sides hold it now, or never will: it goes once both have let it go.
  shmctl(s.segment.shmid, IPC_RMID, nullptr);
}

WindowPutter::~WindowPutter() {
  XState& s = *x_;
  if (s.attached) {
    XShmDetach(s.dpy, &s.segment);
    XSync(s.dpy, False);
    shmdt(s.segment.shmaddr);
  }
  if (s.gc != nullptr) XFreeGC(s.dpy, s.gc);
  XFlush(s.dpy);
}

void WindowPutter::Drain(bool wait) {
  XState& s = *x_;
  if (wait) XSync(s.dpy, False);
  XEvent event;
  while (s.pending > 0 && XCheckTypedEvent(s.dpy, s.completion, &event)) --s.pending;
  // After a round trip every put has been read, answered or refused.
  if (wait) s.pending = 0;
  if (s.pending == 0) s.used = 0;
}

uint8_t* WindowPutter::Room(int width, int height, int* stride) {
  XState& s = *x_;
  width_ = width;
  height_ = height;
  stride_ = (width * BytesPerPixel() + 3) & ~3;  // rows padded to 32 bits, as Xlib wants
  const size_t bytes = size_t(stride_) * size_t(height);
  *stride = stride_;
  roomShared_ = false;
  // A segment that was shared once grows to what a put needs; refused, the socket serves.
  if (s.attached && bytes > s.bytes) Share(std::max(bytes, 2 * s.bytes));
  if (s.attached && bytes <= s.bytes) {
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

void WindowPutter::Put(int x, int y, const std::vector<Rect>& clip) {
  XState& s = *x_;
  if (room_ == nullptr) return;
  if (!clip.empty()) {
    std::vector<XRectangle> rects;
    rects.reserve(clip.size());
    for (const Rect& r : clip) {
      rects.push_back({short(r.x), short(r.y), (unsigned short)(r.width),
                       (unsigned short)(r.height)});
    }
    XSetClipRectangles(s.dpy, s.gc, 0, 0, rects.data(), int(rects.size()), Unsorted);
    s.clipped = true;
  } else if (s.clipped) {
    XSetClipMask(s.dpy, s.gc, None);
    s.clipped = false;
  }
  if (roomShared_) {
    XImage* image =
        XShmCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, reinterpret_cast<char*>(room_),
                        &s.segment, unsigned(width_), unsigned(height_));
    if (image != nullptr) {
      XShmPutImage(s.dpy, window_, s.gc, image, 0, 0, x, y, unsigned(width_), unsigned(height_),
                   True);
      XFree(image);  // the structure only: its pixels are the segment's
      ++s.pending;
      s.used += (size_t(stride_) * size_t(height_) + 63) & ~size_t{63};
    }
  } else {
    XImage* image =
        XCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, 0, reinterpret_cast<char*>(room_),
                     unsigned(width_), unsigned(height_), 32, stride_);
    if (image != nullptr) {
      XPutImage(s.dpy, window_, s.gc, image, 0, 0, x, y, unsigned(width_), unsigned(height_));
      image->data = nullptr;  // the spare buffer stays ours
      XDestroyImage(image);
    }
  }
  room_ = nullptr;
  XFlush(s.dpy);
}

}  // namespace sys
