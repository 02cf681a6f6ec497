#pragma once
// Pictures written straight into X windows on the program's own Xlib connection, past Qt's
// painting, by one writer for each window:
// - frames put over and over into a window whose pixels the program can write as they are
//   (32-bit XRGB, 5-6-5 or 5-5-5 in this machine's byte order), through memory shared with the
//   X server where it offers that: a put then sends no pixels through the socket and waits
//   for no reply; enlarged, where the server can, by the server itself from the pixels at
//   their own size, which it is sent and reads nine times fewer of at 3x;
// - whole windows on screens whose visual Qt cannot paint on (8-bit colormapped screens, for
//   one), rendered off screen and converted for the colormap the window is shown through.
// Errors of the writer's own requests (a window destroyed meanwhile) are never fatal.
#include <cstdint>
#include <memory>
#include <vector>

namespace sys {

// Whether Qt's X11 backing store paints correctly on the default visual of $DISPLAY's
// default screen. True when no display can be opened (there is then nothing to fall back to).
bool QtCanPaintOnScreen();

// Whether the X server of $DISPLAY shapes windows (its SHAPE extension), so that a window can
// leave holes where others show through.
bool ServerShapesWindows();

// Has the X server itself fill `window` with the colour 0xRRGGBB wherever it is exposed, so
// that the window needs no picture of its own. False when the window has gone.
bool SetWindowBackground(unsigned long window, uint32_t rgb);

class WindowWriter {
 public:
  // How the window's visual takes its pixels; kOther: only through PutConverted.
  enum class Pixels { kXrgb32, kRgb565, kRgb555, kOther };

  // Nothing when $DISPLAY cannot be reached, or when the window has gone or takes no
  // pictures (an input-only window).
  static std::unique_ptr<WindowWriter> Open(unsigned long window);
  ~WindowWriter();
  WindowWriter(const WindowWriter&) = delete;
  WindowWriter& operator=(const WindowWriter&) = delete;

  Pixels Layout() const { return layout_; }
  // Whether a put can enlarge the room's picture `scale` times, width x height pixels of it
  // (the X server then spreads each pixel into its sharp square, so the room holds the picture
  // at its own size).
  bool Enlarges(int scale, int width, int height) const;

  // Room for the next put's width x height picture in the window's layout (not kOther), rows
  // `*stride` bytes apart; it holds until that put. With `once`, no put of that size is
  // expected again soon (what an expose or a window's first picture needs): the room is then
  // its own and given back after the put, so the memory that stays shared is what the
  // frames use.
  uint8_t* Room(int width, int height, int* stride, bool once = false);
  // A rectangle of the window.
  struct Rect {
    int x, y, width, height;
  };
  // Puts the picture written in the room with its top-left corner at (x, y) of the window,
  // in one request that shows it, only within `clip` (window coordinates; empty: the whole
  // picture), each pixel a `scale` x `scale` square where Enlarges(scale, ...). The parts of
  // the room outside the clip are never shown.
  void Put(int x, int y, const std::vector<Rect>& clip = {}, int scale = 1);

  // Has the X server fill the window with the colour 0xRRGGBB wherever it is exposed; with
  // `clear`, over all of it at once.
  void SetGround(uint32_t rgb, bool clear);

  // Puts `height` rows of a picture the caller holds in the window's layout (not kOther),
  // `width` pixels each and `stride` bytes apart (what a row of `width` pixels padded to 32
  // bits takes), with its first row's first pixel at (x, y) of the window, only within `clip`:
  // through the socket, straight from those rows, taking no room.
  void PutRows(const uint8_t* rows, int width, int height, int stride, int x, int y,
               const std::vector<Rect>& clip);

  // Copies a width x height picture of 0xAARRGGBB pixels, rows `stride` bytes apart, to the
  // window's top-left corner (and to the windows inside it), alpha ignored, converted by the
  // channel masks on TrueColor and by colours allocated in the colormap on the other classes
  // (the nearest cell standing in when it is full). Waits for the server; false when the
  // window is not viewable or has gone.
  bool PutConverted(int width, int height, const uint32_t* argb32, int stride);

 private:
  struct XState;
  WindowWriter() = default;
  int BytesPerPixel() const { return layout_ == Pixels::kXrgb32 ? 4 : 2; }
  // Counts the puts the server has finished reading; with `wait`, waits for all of them.
  void Drain(bool wait);
  // Shares a segment of `bytes` with the server, in place of the one before.
  void Share(size_t bytes);
  // The room of a put made once, given back.
  void GiveBackOnce();

  Pixels layout_ = Pixels::kOther;
  unsigned long window_ = 0;
  std::unique_ptr<XState> x_;
  // The room of the next put.
  uint8_t* room_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  bool roomShared_ = false;
  bool roomOnce_ = false;
};

}  // namespace sys
