// The host of a web address as a browser splits it, and whether it is spelt in plain ASCII.

#include "base/text/web_address_host.hpp"

#include <gtest/gtest.h>

namespace hollesmirn::text {
namespace {

TEST(WebAddressHost, TheHostIsBetweenTheSchemeAndThePath) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://dl.example/app/", "dl.example"},
      {"https://dl.example", "dl.example"},
      {"http://dl.example:8080?q#f", "dl.example"},
      {"https://user:pw@dl.example/", "dl.example"},
      {"https://evil.example@127.0.0.1/", "127.0.0.1"},
      {"https://127.0.0.1\\@dl.example/", "127.0.0.1"},  // a backslash ends it, as in a browser
      {"https://[2001:db8::1]:443/", "[2001:db8::1]"},
      {"https://[2001:db8::1/", ""},
      {"https:///path", ""},
      {"dl.example/path", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(web_address_host(c.url), c.host) << c.url;
}

TEST(WebAddressHost, OnlyLettersDigitsDotsAndHyphensAreAPlainHost) {
  const struct {
    const char* host;
    bool plain;
  } cases[] = {
      {"dl.example", true},
      {"DL-1.Example.", true},
      {"127.0.0.1", true},
      {"xn--caf-dma.example", true},
      {"[2001:db8::1]", true},
      {"[::ffff:127.0.0.1]", true},
      {"", false},
      {"[]", false},
      {"[fe80::1%25eth0]", false},
      {"dl_files.example", false},
      {"%31%32%37.0.0.1", false},
      {"\uFF11\uFF12\uFF17.0.0.1", false},
      {"local\u00ADhost", false},
      {"caf\u00E9.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_ascii_host(c.host), c.plain) << c.host;
}

}  // namespace
}  // namespace hollesmirn::text
