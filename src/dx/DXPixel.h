#pragma once
// Pixel formats of the drawing surfaces and the arithmetic the pictures are drawn with.
// Colours pass between them as 0xRRGGBB; picture texels are premultiplied 0xAARRGGBB.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dx::pixel {

// x * y / 255, rounded, for 0..255 operands.
inline uint32_t Mul255(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// 8 bits: 3 bits red, 3 green, 2 blue, so that the raw value 0xFF is white.
struct Rgb332 {
  static constexpr int kBytes = 1;
  static uint32_t Load(const uint8_t* p) {
    uint32_t v = *p;
    uint32_t r = ((v >> 5) & 7) * 255 / 7, g = ((v >> 2) & 7) * 255 / 7, b = (v & 3) * 85;
    return (r << 16) | (g << 8) | b;
  }
  static void Store(uint8_t* p, uint32_t rgb) {
    *p = static_cast<uint8_t>(((rgb >> 16) & 0xE0) | ((rgb >> 11) & 0x1C) | ((rgb >> 6) & 0x03));
  }
};

// 16 bits: RGB 5-6-5.
struct Rgb565 {
  static constexpr int kBytes = 2;
  static uint32_t Load(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
  }
  static void Store(uint8_t* p, uint32_t rgb) {
    uint16_t v = static_cast<uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) |
                                       ((rgb >> 3) & 0x001F));
    std::memcpy(p, &v, 2);
  }
};

// 24 bits: the value 0xRRGGBB stored low byte first (blue, green, red).
struct Rgb888 {
  static constexpr int kBytes = 3;
  static uint32_t Load(const uint8_t* p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  }
  static void Store(uint8_t* p, uint32_t rgb) {
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
  }
};

// 32 bits: 0xXXRRGGBB; the unused high byte is kept at 0xFF so the surface stays a valid
// opaque image for the toolkit.
struct Xrgb8888 {
  static constexpr int kBytes = 4;
  static uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v & 0xFFFFFF;
  }
  static void Store(uint8_t* p, uint32_t rgb) {
    uint32_t v = 0xFF000000u | rgb;
    std::memcpy(p, &v, 4);
  }
};

// Premultiplied source over the destination pixel.
template <class F>
inline void Blend(uint8_t* p, uint32_t src) {
  uint32_t a = src >> 24;
  if (a == 0) return;
  if (a == 255) {
    F::Store(p, src & 0xFFFFFF);
    return;
  }
  uint32_t d = F::Load(p), ia = 255 - a;
  uint32_t r = ((src >> 16) & 0xFF) + Mul255((d >> 16) & 0xFF, ia);
  uint32_t g = ((src >> 8) & 0xFF) + Mul255((d >> 8) & 0xFF, ia);
  uint32_t b = (src & 0xFF) + Mul255(d & 0xFF, ia);
  F::Store(p, (std::min<uint32_t>(r, 255) << 16) | (std::min<uint32_t>(g, 255) << 8) |
                  std::min<uint32_t>(b, 255));
}

// (256 - t) * a + t * b on all four channels at once, t in 0..256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t t) {
  uint32_t it = 256 - t;
  uint32_t rb = ((((a & 0x00FF00FF) * it) + ((b & 0x00FF00FF) * t)) >> 8) & 0x00FF00FF;
  uint32_t ag = ((((a >> 8) & 0x00FF00FF) * it) + (((b >> 8) & 0x00FF00FF) * t)) & 0xFF00FF00;
  return rb | ag;
}

// Texels tl, tr over bl, br weighted by fx, fy in 0..255: down first, then across.
inline uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                         uint32_t fy) {
  return Lerp(Lerp(tl, bl, fy), Lerp(tr, br, fy), fx);
}

// The same from two neighbouring texels in each of two rows.
inline uint32_t Bilinear(const uint32_t* top, const uint32_t* bottom, uint32_t fx, uint32_t fy) {
#if defined(__SSE2__)
  // Channels as 16-bit lanes: left texel in lanes 0-3, right texel in lanes 4-7.
  const __m128i zero = _mm_setzero_si128();
  const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
  const __m128i b =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
  const __m128i down =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                   _mm_mullo_epi16(b, _mm_set1_epi16(static_cast<short>(fy)))),
                     8);
  const short l = static_cast<short>(256 - fx), r = static_cast<short>(fx);
  const __m128i m = _mm_mullo_epi16(down, _mm_set_epi16(r, r, r, r, l, l, l, l));
  const __m128i across = _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(across, across)));
#else
  return Bilinear(top[0], top[1], bottom[0], bottom[1], fx, fy);
#endif
}

}  // namespace dx::pixel
