// Cut text is Latin-1 on the wire and UTF-8 everywhere else.

#include "core/rfb/rfb_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hollesmirn::core::rfb {
namespace {

// Both overloads, std::string and byte span, must give the same UTF-8; the "\x80" case checks that
// a byte above 0x7F becomes two UTF-8 bytes.
TEST(RfbText, Latin1BytesBecomeTheirCodePoints) {
  const struct {
    std::string latin1, utf8;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xe9 \xa9\xff", "café ©ÿ"},
      {std::string(1, '\x80'), "\xc2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latin1_to_utf8(c.latin1), c.utf8) << c.utf8;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.latin1.data()), c.latin1.size());
    EXPECT_EQ(latin1_to_utf8(bytes), c.utf8) << c.utf8;
  }
}

// Carried means valid UTF-8 with every code point at most U+00FF: "€" and the CJK text are out of
// range, while "\xc3" and "a\xff" are not valid UTF-8.
TEST(RfbText, Latin1CarriesOnlyValidTextUpToU00FF) {
  const struct {
    std::string utf8;
    bool carried;
  } cases[] = {
      {"", true},      {"Grüße ÿ", true}, {"5 €", false},     {"日本語", false},
      {"\xc3", false}, {"a\xff", false},  {"\r\nline", true},
  };
  for (const auto& c : cases) EXPECT_EQ(latin1_carries(c.utf8), c.carried) << c.utf8;
}

}  // namespace
}  // namespace hollesmirn::core::rfb
