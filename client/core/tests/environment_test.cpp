/*
 * Tests the environment helpers and the UTF-8 helpers they rely on. A switch value is on only
 * when, after trimming Unicode whitespace, it is one of 1, on, yes or true in any letter case.
 * environment_text returns a variable only if it is valid UTF-8, while environment_bytes returns
 * it unchanged.
 */
#include "core/platform/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::core::platform {
namespace {

TEST(EnvironmentSwitch, OnlyTheFourWordsTurnASwitchOn) {
  // Non-ASCII Unicode spaces around a word are trimmed like ASCII ones. An invalid byte, inner
  // spaces, quotes or any extra letter make the value off.
  const std::pair<const char*, bool> cases[] = {
      {"1", true},
      {"on", true},
      {"yes", true},
      {"true", true},
      {"TRUE", true},
      {" Yes\t\n", true},
      {"\u00a0on\u3000", true},
      {"0", false},
      {"", false},
      {"off", false},
      {"y", false},
      {"1 1", false},
      {"truee", false},
      {"\"true\"", false},
      {"\xff"
       "1",
       false},
      {"ON\xc2\x85", true},
  };
  for (const auto& [value, on] : cases) EXPECT_EQ(switch_value_is_on(value), on) << value;
}

TEST(EnvironmentSwitch, ReadsTheVariableAndUnsetIsOff) {
  const char* name = "HOLLESMIRN_TEST_SWITCH";
  ::unsetenv(name);
  EXPECT_FALSE(environment_switch(name));
  EXPECT_FALSE(environment_text(name).has_value());
  ::setenv(name, " true ", 1);
  EXPECT_TRUE(environment_switch(name));
  ::setenv(name, "caf\xc3\xa9", 1);
  EXPECT_EQ(environment_text(name), "caf\xc3\xa9");
  ::setenv(name, "caf\xe9", 1);
  // The same value that environment_text refuses is still returned raw by environment_bytes.
  EXPECT_FALSE(environment_text(name).has_value()) << "not UTF-8";
  EXPECT_EQ(environment_bytes(name), "caf\xe9");
  ::unsetenv(name);
}

TEST(Utf8, ValidityAndTrimming) {
  for (const char* bad : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
    EXPECT_FALSE(text::is_valid_utf8(bad)) << bad;
  }
  EXPECT_TRUE(text::is_valid_utf8("\xf0\x9f\x98\x80 \xe2\x80\x94"));
  EXPECT_EQ(text::trim_unicode_whitespace("\u2003 x y\u2028"), "x y");
  EXPECT_EQ(text::trim_unicode_whitespace(" \t "), "");
  // A truncated sequence at the end is left in place rather than read past the end of the string.
  EXPECT_EQ(text::trim_unicode_whitespace(" \xe2"), "\xe2")
      << "a cut-off sequence is kept, not overread";
}

}  // namespace
}  // namespace hollesmirn::core::platform
