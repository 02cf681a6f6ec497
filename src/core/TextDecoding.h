#pragma once
// The encodings a text file of a collection may come in, and their decoding to UTF-8: shared by
// every reader of such files, so that each judges a file's encoding the same way.
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

enum class TextEncoding { Cp1252, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

// The byte-order mark that starts the bytes: UTF-8 (EF BB BF), UTF-16 little-endian (FF FE) or
// big-endian (FE FF); Cp1252 when none does.
TextEncoding ByteOrderMark(std::string_view bytes);

// The size of the byte-order mark of an encoding (0 for those without one).
size_t ByteOrderMarkSize(TextEncoding encoding);

// 2 for UTF-16, where line ends and Ctrl-Z are code units of two bytes; 1 otherwise.
size_t CodeUnitSize(TextEncoding encoding);

// The encoding of a text: its byte-order mark, when it starts with one; otherwise UTF-8 when
// the bytes are well-formed UTF-8 holding at least one multi-byte sequence, else code page
// 1252. `complete`: the bytes are the whole text; false when a read limit cut them, where a
// sequence left open at their end is not held against them.
TextEncoding DetectTextEncoding(std::string_view bytes, bool complete = true);

// Bytes of that encoding as UTF-8, a byte-order mark at their start left in (as U+FEFF):
// code page 1252 by its table; UTF-8 with each byte that starts no well-formed sequence as one
// U+FFFD (as Qt shows it); UTF-16 with each lone surrogate and an odd last byte as U+FFFD.
// `complete` false: the bytes were cut short, so a sequence left open at their end is dropped
// rather than replaced.
std::string DecodeText(std::string_view bytes, TextEncoding encoding, bool complete = true);

// A whole file's bytes as UTF-8 in the encoding DetectTextEncoding finds, without the
// byte-order mark.
struct DecodedText {
  std::string Text;
  TextEncoding Encoding;
};
DecodedText DecodeTextFile(std::string_view bytes, bool complete = true);

// The length of the well-formed UTF-8 sequence that starts `text`; 0 when none does.
size_t Utf8SequenceLength(std::string_view text);

// The code point of one well-formed UTF-8 sequence.
char32_t Utf8CodePoint(std::string_view sequence);

// How an encoding is called in what the program prints, e.g. "UTF-8 with a byte-order mark".
const char* TextEncodingName(TextEncoding encoding);

// Code page 1252 to UTF-8. The five bytes the code page leaves undefined map to U+0081 etc.
std::string Cp1252ToUtf8(std::string_view bytes);

// The character of a code page 1252 byte.
char16_t Cp1252Character(unsigned char byte);

}  // namespace core
