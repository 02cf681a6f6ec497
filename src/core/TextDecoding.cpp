/*
 * Works out which encoding a text is in and turns its bytes into UTF-8. A byte-order mark settles
 * the encoding; without one, a byte-at-a-time UTF-8 check runs over the text, and code page 1252
 * takes whatever fails it or is plain ASCII. The UTF-8 decoder uses the same check, so detection
 * and decoding agree on what is well-formed. Nothing is kept between calls: the encoding found is
 * passed on to the decoder, and DecodeTextFile chains the two steps.
 */
#include "core/TextDecoding.h"

namespace core {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// Code page 1252 from 0x80 to 0x9F; the five unassigned bytes stand for themselves. The rest
// of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Plain char may be signed; without this, bytes from 0x80 up could turn negative in comparisons
// and shifts.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// Does not reject surrogates or values above U+10FFFF, so callers must keep them out. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The continuation bytes a lead byte asks for, and the range allowed for the first of them
// (the narrower ones rule out overlong forms, surrogates and values above U+10FFFF).
bool LeadByte(unsigned char b, int& need, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    // E0 80 would spell a value below U+0800, which two bytes can hold; likewise ED A0 would start
    // a surrogate.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // 80 to C1 and F5 to FF start no sequence.
    return false;
  }
  return true;
}

// Well-formedness of UTF-8 bytes taken one at a time.
class Utf8Check {
 public:
  void Take(unsigned char b) {
    // A failure is final: later bytes cannot make the text well-formed again.
    if (!wellFormed_) return;
    if (need_ == 0) {
      if (b < 0x80) return;
      // Set even when the lead byte proves bad, so MultiByte means something only together with
      // WellFormed.
      multiByte_ = true;
      if (!LeadByte(b, need_, lo_, hi_)) wellFormed_ = false;
      return;
    }
    if (b < lo_ || b > hi_) {
      wellFormed_ = false;
      return;
    }
    // The narrowed range binds only the first continuation byte; later ones may be anything from
    // 80 to BF.
    lo_ = 0x80;
    hi_ = 0xBF;
    --need_;
  }
  // `ended`: the bytes so far are all there is, so a sequence left open is an error.
  bool WellFormed(bool ended) const { return wellFormed_ && (!ended || need_ == 0); }
  bool MultiByte() const { return multiByte_; }

 private:
  bool wellFormed_ = true;
  bool multiByte_ = false;
  int need_ = 0;
  unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// Length of the well-formed sequence that starts `s`, 0 when none does.
size_t SequenceLength(std::string_view s) {
  Utf8Check check;
  for (size_t i = 0; i < s.size() && i < 4; ++i) {
    check.Take(Byte(s[i]));
    if (!check.WellFormed(false)) return 0;
    // Nothing left open means the sequence is complete: E2 82 AC is still open after two bytes and
    // returns 3 at the third.
    if (check.WellFormed(true)) return i + 1;
  }
  return 0;
}

// True when `tail` is the start of a well-formed sequence that more bytes would complete.
bool OpenSequence(std::string_view tail) {
  // No sequence is longer than four bytes, so four or more cannot be an unfinished one.
  if (tail.empty() || tail.size() >= 4) return false;
  Utf8Check check;
  for (char c : tail) check.Take(Byte(c));
  return check.WellFormed(false) && !check.WellFormed(true);
}

std::string DecodeUtf8(std::string_view bytes, bool complete) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const std::string_view rest = bytes.substr(i);
    const size_t length = SequenceLength(rest);
    if (length > 0) {
      out.append(rest.substr(0, length));
      i += length;
      continue;
    }
    // `rest` runs to the end of the data, so this holds only for a sequence the cut left open,
    // within the last three bytes.
    if (!complete && OpenSequence(rest)) break;
    AppendUtf8(out, kReplacement);
    // Moving one byte, not a whole broken sequence, keeps what follows: E2 82 41 gives two U+FFFD,
    // then "A".
    ++i;
  }
  return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian, bool complete) {
  auto unit = [&](size_t i) -> char32_t {
    const unsigned first = Byte(bytes[i]), second = Byte(bytes[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  // Rounded down, so unit() never reads past an odd last byte; that byte is dealt with after the
  // loop.
  const size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(bytes.size());
  for (size_t k = 0; k < units; ++k) {
    const char32_t u = unit(2 * k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < units) {
        const char32_t next = unit(2 * k + 2);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
          // U+1F600.
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
          ++k;
          continue;
        }
      } else if (!complete) {
        return out;  // its low half was cut off
      }
      // Only the lone high half is replaced; the unit after it is decoded on its own in the next
      // round.
      AppendUtf8(out, kReplacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0 && complete) AppendUtf8(out, kReplacement);
  return out;
}

}  // namespace

TextEncoding ByteOrderMark(std::string_view bytes) {
  // substr stops at the end of the data, so a text shorter than the mark simply compares unequal.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) return TextEncoding::Utf8Bom;
  if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) return TextEncoding::Utf16LeBom;
  if (bytes.substr(0, kUtf16BeBom.size()) == kUtf16BeBom) return TextEncoding::Utf16BeBom;
  return TextEncoding::Cp1252;
}

size_t ByteOrderMarkSize(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8Bom: return kUtf8Bom.size();
    case TextEncoding::Utf16LeBom:
    case TextEncoding::Utf16BeBom: return 2;
    default: return 0;
  }
}

size_t CodeUnitSize(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LeBom || encoding == TextEncoding::Utf16BeBom ? 2 : 1;
}

TextEncoding DetectTextEncoding(std::string_view bytes, bool complete) {
  const TextEncoding mark = ByteOrderMark(bytes);
  // Cp1252 here means that no mark was found, not that the encoding is decided.
  if (mark != TextEncoding::Cp1252) return mark;
  Utf8Check check;
  for (char c : bytes) check.Take(Byte(c));
  // Plain ASCII ends up as Cp1252, which decodes it to the same bytes as UTF-8 would.
  return check.WellFormed(complete) && check.MultiByte() ? TextEncoding::Utf8
                                                         : TextEncoding::Cp1252;
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding, bool complete) {
  switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return DecodeUtf8(bytes, complete);
    case TextEncoding::Utf16LeBom: return DecodeUtf16(bytes, false, complete);
    case TextEncoding::Utf16BeBom: return DecodeUtf16(bytes, true, complete);
    case TextEncoding::Cp1252: break;
  }
  return Cp1252ToUtf8(bytes);
}

DecodedText DecodeTextFile(std::string_view bytes, bool complete) {
  const TextEncoding encoding = DetectTextEncoding(bytes, complete);
  // A mark's size is nonzero only when that mark was found at the start, so substr cannot begin
  // past the end.
  return {DecodeText(bytes.substr(ByteOrderMarkSize(encoding)), encoding, complete), encoding};
}

size_t Utf8SequenceLength(std::string_view text) { return SequenceLength(text); }

char32_t Utf8CodePoint(std::string_view sequence) {
  if (sequence.empty()) return 0;
  const unsigned char lead = Byte(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E2 82 AC goes 0x2, 0x82, 0x20AC.
  char32_t code = lead & (0x7F >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i) code = code << 6 | (Byte(sequence[i]) & 0x3F);
  return code;
}

const char* TextEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8Bom: return "UTF-8 with a byte-order mark";
    case TextEncoding::Utf16LeBom: return "UTF-16 little-endian with a byte-order mark";
    case TextEncoding::Utf16BeBom: return "UTF-16 big-endian with a byte-order mark";
    case TextEncoding::Cp1252: break;
  }
  return "code page 1252";
}

char16_t Cp1252Character(unsigned char byte) {
  // Outside 0x80 to 0x9F the byte's value is already its code point.
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess: a character can take three bytes, and the string then grows.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) AppendUtf8(out, Cp1252Character(Byte(c)));
  return out;
}

}  // namespace core
