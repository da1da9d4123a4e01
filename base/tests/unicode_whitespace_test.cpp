// Trimming Unicode white space, including around malformed UTF-8.

#include "base/text/unicode_whitespace.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hollesmirn::text {
namespace {

// Trimming removes white space from both ends only and never treats malformed bytes as white
// space: "\xC2 " is a lead byte then a blank, not the two bytes C2 A0 of U+00A0, so the lead byte
// stays while a real blank after it still goes. U+200B counts as no white space here, so it stays.
TEST(UnicodeTrim, WhiteSpaceAtBothEndsGoesAndMalformedBytesStay) {
  const struct {
    const char* name;
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"nothing to trim", "abc", "abc"},
      {"empty", "", ""},
      {"only white space", " \t\r\n\u00a0\u3000", ""},
      {"ASCII blanks", " \tx y\n", "x y"},
      {"every multi-byte white space",
       "\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x"
       "\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000",
       "x"},
      {"not white space: zero width space, U+200B", "\u200bx\u200b", "\u200bx\u200b"},
      {"inner white space stays", "\u2003 x\u2028y \u2003", "x\u2028y"},
      {"lead byte then a blank is not a no-break space", "\xC2 abc", "\xC2 abc"},
      {"the same at the end", "abc\xC2 ", "abc\xC2"},
      {"cut-off sequence at the end", " \xE2", "\xE2"},
      {"cut-off sequence at the start", "\xE2\x80 x", "\xE2\x80 x"},
      {"stray continuation bytes", "\x80 x \x80", "\x80 x \x80"},
      {"overlong blank", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
      {"overlong no-break space", "\xE0\x82\xA0x", "\xE0\x82\xA0x"},
      {"white space after a malformed stretch", "\xF0\x9F\x98 \u3000", "\xF0\x9F\x98"},
  };
  // Each case checks that the trimmed form matches exactly, and the case's name labels any
  // failure.
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.name;
  }
}

}  // namespace
}  // namespace hollesmirn::text
