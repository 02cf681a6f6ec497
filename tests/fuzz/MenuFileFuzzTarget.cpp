// Fuzz target: the collection file's reader. Besides crashes it checks what must hold for any
// input: every line number lies in the file; CR LF, CR and LF read alike; and the values found,
// written back with EscapeMenuValue, read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/MenuFile.h"
#include "core/TextDecoding.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "menu file reader: %s: %s\n", what, detail.c_str());
  std::abort();
}

std::string Describe(const core::MenuFile& file) {
  std::string out;
  for (const core::MenuValue& v : file.Values)
    out += v.Key + "[" + v.Locale + "]@" + std::to_string(v.Line) + "=" + v.Value + "\n";
  for (const core::MenuProblem& p : file.Problems)
    out += "problem " + std::to_string(p.Line) + " " + p.Key + ": " + p.What + "\n";
  return out;
}

int RoundTrip(const core::MenuFile& file, const char* locale);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The input's first byte picks the menu's locale, so localised keys are reached too.
  static const char* const kLocales[] = {"fr", "fr_FR", "en_GB", "en", "de_AT@euro", ""};
  const char* locale = kLocales[size == 0 ? 0 : data[0] % std::size(kLocales)];
  const core::MenuFile file = core::ParseMenuFile(bytes, locale);

  // Line ends and their count are judged on bytes here, which UTF-16 does not allow.
  const core::TextEncoding mark = core::ByteOrderMark(bytes);
  if (mark == core::TextEncoding::Utf16LeBom || mark == core::TextEncoding::Utf16BeBom) {
    return RoundTrip(file, locale);
  }
  int lines = 0;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n'))) ++lines;
  }
  if (size > 0 && bytes.back() != '\n' && bytes.back() != '\r') ++lines;
  for (const core::MenuValue& v : file.Values)
    if (v.Line < 1 || v.Line > lines) Fail("a value's line outside the file", Describe(file));
  for (const core::MenuProblem& p : file.Problems)
    if (p.Line < 0 || p.Line > lines) Fail("a problem's line outside the file", Describe(file));

  std::string lf;  // every line end (CR LF, CR or LF) made LF
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\r') {
      lf += bytes[i];
    } else if (i + 1 == size || bytes[i + 1] != '\n') {
      lf += '\n';
    }
  }
  if (Describe(core::ParseMenuFile(lf, locale)) != Describe(file))
    Fail("CR LF, CR and LF read differently", Describe(file));

  return RoundTrip(file, locale);
}

namespace {

// Written back as UTF-8 with its mark, so the bytes are read as they are.
int RoundTrip(const core::MenuFile& file, const char* locale) {
  std::string written = "\xef\xbb\xbf[Menu]\n";
  for (const core::MenuValue& v : file.Values)
    written += v.Key + "=" + core::EscapeMenuValue(v.Value) + "\n";
  const core::MenuFile again = core::ParseMenuFile(written, locale);
  if (!again.Problems.empty() || again.Values.size() != file.Values.size())
    Fail("the values written back do not read back", Describe(file) + "--\n" + Describe(again));
  for (size_t i = 0; i < file.Values.size(); ++i) {
    if (again.Values[i].Value != file.Values[i].Value)
      Fail("a value written back reads back changed", Describe(file) + "--\n" + Describe(again));
  }
  return 0;
}

}  // namespace
