// ASCII case folding leaves every byte outside A-Z alone, UTF-8 included.

#include "base/text/ascii_case.hpp"

#include <gtest/gtest.h>

namespace hollesmirn::text {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(ascii_lower("HTTPS://Host.EXAMPLE"), "https://host.example");
  EXPECT_EQ(ascii_lower("\xC3\x84@[Z]"), "\xC3\x84@[z]");  // U+00C4 and the bytes beside A-Z

  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"NoNe", "none", true},
      {"", "", true},
      {"gray", "gray ", false},
      {"\xC3\x84", "\xC3\xA4", false},  // U+00C4 and U+00E4: not ASCII, not folded
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }

  EXPECT_TRUE(starts_with_ignoring_ascii_case("HTTP://x", "http:"));
  EXPECT_FALSE(starts_with_ignoring_ascii_case("htt", "http:"));
  EXPECT_FALSE(starts_with_ignoring_ascii_case("ftp://x", "http:"));
}

}  // namespace
}  // namespace hollesmirn::text
