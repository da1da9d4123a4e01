// Strict UTF-8: what one step reads, what is valid, the lossy form, cutting and counting.

#include "base/text/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hollesmirn::text {
namespace {

// Holds a byte string that must fail validation and decoding, paired with the form utf8_lossy
// gives it.
struct MalformedCase {
  const char* name;
  std::string bytes;
  std::string lossy;  // each malformed stretch one U+FFFD
};

// The cases show how stretches are counted. A cut-off prefix that could still grow into a valid
// sequence, such as "\xE2\x82", is one stretch and gives one mark. Surrogates, overlong forms and
// values above U+10FFFF give one mark per byte, so "\xED\xA0\x80" gives three.
const MalformedCase kMalformed[] = {
    {"stray continuation byte", "\x80", "\uFFFD"},
    {"lead bytes that never start a sequence", "\xC0\xAF\xF5\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"overlong three-byte form", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
    {"overlong four-byte form", "\xF0\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"cut off after its lead byte", "\xE2", "\uFFFD"},
    {"cut off inside: one stretch", "\xE2\x82", "\uFFFD"},
    {"cut-off four-byte sequence: one stretch", "\xF0\x9F\x98", "\uFFFD"},
    {"lead byte then a blank: the blank stays", "\xC2\x20", "\uFFFD "},
};

// The code points sit at the edges of each encoding length: U+07FF is the last two-byte form and
// U+0800 the first three-byte one, while U+D7FF and U+E000 lie on either side of the surrogates.
TEST(Utf8, WellFormedCharactersDecodeToTheirCodePoints) {
  const struct {
    std::string_view bytes;
    char32_t code_point;
  } cases[] = {
      {"A", U'A'},
      {"\xC2\x80", U'\u0080'},
      {"\xDF\xBF", U'\u07FF'},
      {"\xE0\xA0\x80", U'\u0800'},
      {"\xED\x9F\xBF", U'\uD7FF'},
      {"\xEE\x80\x80", U'\uE000'},
      {"\xEF\xBF\xBF", U'\uFFFF'},
      {"\xF0\x90\x80\x80", U'\U00010000'},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    // Decoding from offset 0 must read the whole sequence as one step.
    const Utf8Step step = decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(step.code_point, c.code_point);
    EXPECT_EQ(step.length, c.bytes.size());
    EXPECT_TRUE(is_valid_utf8(c.bytes));
    std::string encoded;
    append_utf8(encoded, c.code_point);
    EXPECT_EQ(encoded, c.bytes);
    EXPECT_EQ(utf8_character_count(c.bytes), 1u);
  }
}

TEST(Utf8, MalformedStretchesAreInvalidAndEachBecomesOneMark) {
  for (const auto& c : kMalformed) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(is_valid_utf8(c.bytes));
    // The ASCII on both sides checks that the error is also found in the middle of text, not only
    // at its ends.
    EXPECT_FALSE(is_valid_utf8("twelve ascii" + c.bytes + "twelve ascii"));
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    // The valid text around the stretch must come through untouched, the two-byte é after it
    // included.
    EXPECT_EQ(utf8_lossy("ab" + c.bytes + "\xC3\xA9"), "ab" + c.lossy + "\xC3\xA9");
    EXPECT_FALSE(decode_utf8_at(c.bytes, 0).code_point.has_value());
  }
}

TEST(Utf8, ValidTextPassesThroughTheLossyFormUnchanged) {
  const std::string text =
      "plain ASCII longer than eight bytes, caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80";
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_EQ(utf8_lossy(text), text);
  // Each multi-byte character counts once: 40 ASCII characters, then é, a space, the dash, a space
  // and the emoji make 45.
  EXPECT_EQ(utf8_character_count(text), 45u);
}

TEST(Utf8, ShortenCutsAtTheLastCharacterBoundary) {
  const std::string text = "a\xC3\xA9\xE2\x80\x94";  // a, é (2 bytes), — (3 bytes)
  const struct {
    std::size_t max_bytes;
    std::string_view kept;
  } cases[] = {{0, ""},          {1, "a"},  {2, "a"},   {3, "a\xC3\xA9"},
               {5, "a\xC3\xA9"}, {6, text}, {100, text}};
  // A limit that falls inside a character drops the whole character: at 2 bytes only "a" fits,
  // since é ends at byte 3, and 5 keeps "aé" because the dash ends at byte 6.
  for (const auto& c : cases) {
    EXPECT_EQ(shorten_utf8(text, c.max_bytes), c.kept) << c.max_bytes;
  }
}

TEST(Utf8, FirstCharactersKeepWholeCharacters) {
  const std::string text =
      "a\xC3\xA9\xF0\x9F\x98\x80"
      "b";  // a, é, 😀, b
  const struct {
    std::size_t limit;
    std::string_view kept;
  } cases[] = {{0, ""},   {1, "a"}, {2, "a\xC3\xA9"}, {3, "a\xC3\xA9\xF0\x9F\x98\x80"},
               {4, text}, {5, text}};
  for (const auto& c : cases) {
    EXPECT_EQ(first_utf8_characters(text, c.limit), c.kept) << c.limit;
    // The kept prefix holds as many characters as the limit until the text's four run out.
    EXPECT_EQ(utf8_character_count(first_utf8_characters(text, c.limit)),
              std::min(c.limit, std::size_t{4}));
  }
  EXPECT_EQ(first_utf8_characters("", 3), "");
}

}  // namespace
}  // namespace hollesmirn::text
