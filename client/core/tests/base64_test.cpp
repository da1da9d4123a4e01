// Standard Base64 with padding: the canonical form only.

#include "core/util/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hollesmirn::core::util {
namespace {

TEST(Base64, RoundTripsEveryRemainder) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text).value(), c.bytes);
  }
}

TEST(Base64, RefusesAnythingButTheCanonicalForm) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Zg", "invalid length 2"},      // padding left out
      {"Zm9v\n", "invalid length 5"},  // white space
      {"Zm 9", "invalid byte 32 at offset 2"},
      {"Zm-v", "invalid byte 45 at offset 2"},          // URL-safe alphabet
      {"Zh==", "invalid last symbol 104 at offset 1"},  // non-zero trailing bits
      {"Zm9=", "invalid last symbol 57 at offset 2"},
      {"Zg==Zg==", "invalid padding at offset 2"},  // padding inside the text
      {"====", "invalid padding at offset 0"},
      {"Z=g=", "invalid padding at offset 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Base64, AppendLeavesTheTargetAsItWasOnFailure) {
  std::string out = "kept";
  EXPECT_TRUE(base64_decode_append("Zm9v", out).has_value());
  EXPECT_EQ(out, "keptfoo");
  EXPECT_FALSE(base64_decode_append("Zm9vZm9vZh==", out).has_value());
  EXPECT_EQ(out, "keptfoo");
  EXPECT_EQ(base64_decoded_capacity(8), 6u);
  EXPECT_EQ(base64_decoded_capacity(5), 6u);
}

}  // namespace
}  // namespace hollesmirn::core::util
