// The direction controls taken out of shown text, and nothing else.
#include "core/BidiControls.h"

#include <gtest/gtest.h>

namespace {

TEST(BidiControlsTest, EmbeddingOverrideAndIsolateControlsAreTakenOut) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  // In UTF-8 the controls U+202A to U+202E begin with the bytes E2 80, and U+2066 to U+2069 with
  // E2 81. The neighbours lie just outside those ranges and share these bytes, so only the third
  // byte tells them apart; the cut sequence ends before that byte and must come through whole.
  const Case cases[] = {
      {"right-to-left override and its pop", "a: \u202Eexe.vilrueD\u202C ok", "a: exe.vilrueD ok"},
      {"left-to-right override", "\u202Dabc", "abc"},
      {"embeddings", "\u202Ax\u202By\u202C", "xy"},
      {"isolates", "\u2066l\u2067r\u2068f\u2069", "lrf"},
      {"only controls", "\u202E\u2069", ""},
      {"right-to-left letters keep their place", "\u05E9\u05DC\u05D5\u05DD abc",
       "\u05E9\u05DC\u05D5\u05DD abc"},
      {"plain marks stay", "a\u200Eb\u200Fc", "a\u200Eb\u200Fc"},
      {"neighbours of the controls stay", "\u2029\u202F\u2065\u206A\u2013", "\u2029\u202F\u2065\u206A\u2013"},
      {"a cut sequence at the end stays", "abc\xE2\x80", "abc\xE2\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::WithoutBidiControls(c.text), c.shown) << c.what;
  }
}

}  // namespace
