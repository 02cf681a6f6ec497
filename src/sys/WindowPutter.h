#pragma once
// Pictures put into one X window over and over, through memory shared with the X server
// where it offers that: a put then sends no pixels through the socket and waits for no reply.
#include <cstdint>
#include <memory>
#include <vector>

namespace sys {

class WindowPutter {
 public:
  // How the window's visual takes its pixels, in this machine's byte order.
  enum class Pixels { kXrgb32, kRgb565, kRgb555 };

  // Nothing when $DISPLAY cannot be reached, or when the window has gone or its visual takes
  // none of these layouts.
  static std::unique_ptr<WindowPutter> Open(unsigned long window);
  ~WindowPutter();
  WindowPutter(const WindowPutter&) = delete;
  WindowPutter& operator=(const WindowPutter&) = delete;

  Pixels Layout() const { return layout_; }
  int BytesPerPixel() const { return layout_ == Pixels::kXrgb32 ? 4 : 2; }

  // Room for the next put's width x height picture, rows `*stride` bytes apart; it holds
  // until that put.
  uint8_t* Room(int width, int height, int* stride);
  // A rectangle of the window.
  struct Rect {
    int x, y, width, height;
  };
  // Puts the picture written in the room with its top-left corner at (x, y) of the window,
  // in one request, only within `clip` (window coordinates; empty: the whole picture). The
  // parts of the room outside the clip are never read. A window destroyed meanwhile takes
  // nothing, and that is not an error.
  void Put(int x, int y, const std::vector<Rect>& clip = {});

 private:
  struct XState;
  WindowPutter() = default;
  // Counts the puts the server has finished reading; with `wait`, waits for all of them.
  void Drain(bool wait);
  // Shares a segment of `bytes` with the server, in place of the one before.
  void Share(size_t bytes);

  Pixels layout_ = Pixels::kXrgb32;
  unsigned long window_ = 0;
  std::unique_ptr<XState> x_;
  // The room of the next put.
  uint8_t* room_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  bool roomShared_ = false;
};

}  // namespace sys
