// Syntax errors and their positions, as the reader reports them for any JSON text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json_record.hpp"

namespace hollesmirn::core::json {
namespace {

// A record read straight from the text, with one unknown member to skip.
struct Probe {
  std::string text;
  std::optional<std::uint64_t> number;
  bool operator==(const Probe&) const = default;
};

}  // namespace

// Both fields are defaulted, so any well-formed object decodes and each case fails only on its
// syntax. The "x" member several inputs use is unknown and therefore skipped.
template <>
struct Record<Probe> {
  static constexpr std::string_view text = "struct Probe";
  static constexpr auto fields = std::tuple{
      field<&Probe::text>("text").with_default(),
      field<&Probe::number>("number").with_default(),
  };
};

namespace {

// Returns "ok" on success; otherwise the display text, which ends with the line and column.
std::string decode_error(std::string_view input) {
  auto result = decode<Probe>(input);
  return result ? std::string("ok") : result.error().display();
}

struct Case {
  std::string input;
  std::string error;
};

TEST(JsonScanner, SyntaxErrorsCarryTheirPosition) {
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"text":"ab)", "EOF while parsing a string at line 1 column 11"},
      {R"({"text")", "EOF while parsing an object at line 1 column 7"},
      {R"({"text" 1})", "expected `:` at line 1 column 9"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":1 "y":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":nul)", "EOF while parsing a value at line 1 column 8"},
      {R"({"x":+1})", "expected value at line 1 column 6"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"text":"\q"})", "invalid escape at line 1 column 11"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":1.)", "EOF while parsing a value at line 1 column 7"},
      {R"({"x":1e+})", "invalid number at line 1 column 9"},
      {R"({"x":-})", "invalid number at line 1 column 7"},
      {R"({"x":1e400})", "number out of range at line 1 column 10"},
      {"{\"text\":\"\xff\"}", "invalid unicode code point at line 1 column 11"},
      {"{\"text\":\"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 13"},
      {R"({"text":"\uDC00"})", "invalid unicode code point at line 1 column 15"},
      {"{\"text\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at "
       "line 2 column 0"},
      {"{\"text\":\"\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at "
       "line 1 column 10"},
      {R"({"text":"\uD800"})", "lone leading surrogate in hex escape at line 1 column 16"},
      {R"({"text":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 21"},
      {R"({"text":"\u12"})", "unexpected end of hex escape at line 1 column 14"},
      {R"({"text":"\u12)", "EOF while parsing a string at line 1 column 13"},
      {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
      {R"({"x":1,})", "trailing comma at line 1 column 8"},
      {R"({"text":"a"} x)", "trailing characters at line 1 column 14"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.input), c.error) << c.input;
}

TEST(JsonScanner, ValidTextsAndEscapesRead) {
  auto read = decode<Probe>(std::string_view(
      R"( {"x":[1,-2.5e3,{"a":[true,false,null]},"\u00e9"],"text":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00é","number":0} )"));
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->text, "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
  EXPECT_EQ(read->number, 0u);
  // A tiny number becomes zero rather than failing.
  EXPECT_TRUE(decode<Probe>(std::string_view(R"({"x":1e-400})")));
}

TEST(JsonScanner, NestingIsLimitedOnlyForValuesThatAreKept) {
  // An unknown member of a record read straight from the text is skipped whatever its depth.
  const std::size_t depth = 1'000'000;
  // A million levels of nesting inside the skipped member "x" still decode.
  std::string deep = R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  EXPECT_TRUE(decode<Probe>(std::string_view(deep)));
  // Values that are kept count their brackets: the 128th open level fails at its bracket.
  const std::string at_limit = std::string(127, '[') + std::string(127, ']');
  // skip_value(true) applies the same depth limit a kept value has.
  Scanner s(Bytes(reinterpret_cast<const std::uint8_t*>(at_limit.data()), at_limit.size()),
            Scanner::Mode::Text);
  EXPECT_TRUE(s.skip_value(true));
  const std::string over = "[" + at_limit + "]";
  Scanner t(Bytes(reinterpret_cast<const std::uint8_t*>(over.data()), over.size()),
            Scanner::Mode::Text);
  // The extra outer bracket makes 128 open levels, and the 128th '[' is the 128th byte, hence
  // column 128.
  EXPECT_EQ(t.skip_value(true).error().display(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonScanner, FastPathsMatchTheExactReadOnLongArrays) {
  // Long arrays take the block paths; a fault anywhere must still be found and placed.
  std::string numbers;
  // 300 entries counting 0–255 and then 0–43, each followed by a comma, so the closing 7 makes 301
  // elements.
  for (int i = 0; i < 300; ++i) numbers += std::to_string(i % 256) + ",";
  const std::string good = "[" + numbers + "7]";
  auto bytes = decode<std::vector<std::uint8_t>>(std::string_view(good));
  ASSERT_TRUE(bytes) << bytes.error().display();
  ASSERT_EQ(bytes->size(), 301u);
  EXPECT_EQ((*bytes)[255], 255);
  EXPECT_EQ((*bytes)[256], 0);
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"256", "invalid value: integer `256`, expected u8"},
      {"1000", "invalid value: integer `1000`, expected u8"},
      {"01", "invalid number"},
      {"", "expected value"},
      {"-1", "invalid value: integer `-1`, expected u8"},
      {"1.0", "invalid type: floating point `1.0`, expected u8"},
  };
  for (const auto& [bad, message] : faults) {
    // The fault sits between two long runs, after 300 good entries, so it falls inside the fast
    // paths rather than at the start.
    const std::string text = "[" + numbers + bad + "," + numbers + "7]";
    auto read = decode<std::vector<std::uint8_t>>(std::string_view(text));
    ASSERT_FALSE(read) << bad;
    EXPECT_THAT(read.error().display(), testing::StartsWith(message)) << bad;
    // The skip finds the same syntax faults.
    const std::string wrapped = R"({"x":)" + text + "}";
    auto skipped = decode<Probe>(std::string_view(wrapped));
    // Range and type faults are not syntax faults: a skipped unknown member still reads, whereas a
    // syntax fault must be reported by the skip as well.
    if (message.starts_with("invalid value") || message.starts_with("invalid type")) {
      EXPECT_TRUE(skipped) << bad;
    } else {
      EXPECT_THAT(skipped.error().display(), testing::StartsWith(message)) << bad;
    }
  }
  // A comma before the closing bracket, wherever a block boundary falls.
  for (std::size_t pad = 0; pad < 70; ++pad) {
    // numbers ends with a comma, so the text ends ",]". Padding of 0–69 bytes moves that comma to
    // many different offsets, and both the kept read and the skip must report it.
    const std::string text = "[" + std::string(pad, ' ') + numbers + "]";
    EXPECT_THAT(decode<std::vector<std::uint8_t>>(std::string_view(text)).error().display(),
                testing::StartsWith("trailing comma"))
        << pad;
    EXPECT_THAT(decode<Probe>(std::string_view(R"({"x":)" + text + "}")).error().display(),
                testing::StartsWith("trailing comma"))
        << pad;
  }
}

}  // namespace
}  // namespace hollesmirn::core::json
