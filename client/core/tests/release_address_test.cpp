// Which broker addresses the update notice opens (a public https host) or shows (one line of
// https), and what the notice keeps of the broker's version text.

#include "core/broker/release_address.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/broker/manual_update_hint.hpp"
#include "core/broker/service_addresses.hpp"

namespace hollesmirn::core::broker {
namespace {

TEST(ReleaseAddress, OnlyAPublicHttpsHostIsOpened) {
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://dl.example/app/1.2.0/", true},
      {"HTTPS://dl.example", true},
      {"https://user@dl.example:8443/x?y#z", true},
      {"https://8.8.8.8/", true},
      {"https://[2001:db8::1]/", true},
      {"https://172.32.0.1/", true},
      {"https://dl.example./", true},
      {"http://dl.example/installer", false},  // plain http
      {"https:dl.example", false},
      {"https://", false},
      {"https:///path", false},
      {"https://localhost/", false},
      {"https://LOCALHOST./", false},
      {"https://printer.localhost/", false},
      {"https://127.0.0.1:631/admin/", false},
      {"https://127.1/", false},       // the same address, spelt short
      {"https://2130706433/", false},  // ... as one number
      {"https://0x7f.0.0.1/", false},  // ... in hex
      {"https://0177.0.0.1/", false},  // ... in octal
      {"https://127.0.0.1./", false},
      {"https://0.0.0.0/", false},
      {"https://10.1.2.3/", false},
      {"https://172.16.0.1/", false},
      {"https://172.31.255.255/", false},
      {"https://192.168.1.1/", false},
      {"https://169.254.169.254/latest/", false},  // link-local
      {"https://100.64.0.1/", false},
      {"https://224.0.0.1/", false},
      {"https://1.2.3.4.5/", false},  // numeric, but no address
      {"https://256.0.0.1/", false},
      {"https://[::1]/", false},
      {"https://[::]/", false},
      {"https://[fe80::1]/", false},
      {"https://[fd00::1]/", false},
      {"https://[::ffff:127.0.0.1]/", false},
      {"https://[::ffff:192.168.0.1]/", false},
      {"https://[fe80::1%25eth0]/", false},
      {"https://[not-an-address]/", false},
      {"https://evil.example@127.0.0.1/", false},  // the host is after the user part
      {"https://127.0.0.1\\@dl.example/", false},  // a browser ends the host at the backslash
      {"https://%31%32%37.0.0.1/", false},
      {"https://dl.example/a b", false},
      {"https://dl.example/\n", false},
      {"https://dl.example/caf\u00E9/", true},  // only the host must be plain
      {"https://xn--caf-dma.example/", true},   // an international name as the browser sends it
      {"https://dl-1.example/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_https_address(c.url), c.opened) << c.url;
  EXPECT_FALSE(is_public_https_address("https://dl.example/" + std::string(4096, 'a')));
}

// A browser maps these hosts to ASCII first, each to a loopback or link-local host.
TEST(ReleaseAddress, AHostSpeltInOtherCharactersIsNeverOpened) {
  const char* const cases[] = {
      "https://\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF11:631/admin/",       // full-width 127.0.0.1
      "https://\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54/",  // full-width localhost
      "https://\uFF11\uFF16\uFF19.\uFF12\uFF15\uFF14.\uFF11\uFF16\uFF19.\uFF12\uFF15\uFF14/latest/",
      "https://169.254.169.254\uFF0E/",     // a full-width full stop
      "https://127\u30020\u30020\u30021/",  // ideographic full stops
      "https://local\u00ADhost/",           // a soft hyphen, which a browser drops
      "https://\u24DB\u24DE\u24D2\u24D0\u24DB\u24D7\u24DE\u24E2\u24E3/",  // circled letters
      "https://loc\u200Balhost/",                                         // a zero-width space
      "https://\u0131.example/",                                          // a dotless i
      "https://d\u0435.example/",   // a Cyrillic e among Latin letters
      "https://dl_files.example/",  // an underscore: no host name
  };
  for (const char* url : cases) EXPECT_FALSE(is_public_https_address(url)) << url;
}

TEST(ReleaseAddress, TheNamesAStockHostsFileGivesTheMachineAreNeverOpened) {
  const char* const names[] = {"localhost",
                               "localhost.localdomain",
                               "LOCALHOST.LOCALDOMAIN.",
                               "localhost4",
                               "localhost4.localdomain4",
                               "localhost6",
                               "localhost6.localdomain6",
                               "ip6-localhost",
                               "ip6-loopback",
                               "ip6-localnet",
                               "ip6-allnodes",
                               "ip6-allrouters",
                               "ip6-mcastprefix",
                               "box.localdomain",
                               "printer.localhost"};
  for (const char* name : names) {
    EXPECT_FALSE(is_public_https_address(std::string("https://") + name + "/")) << name;
  }
  // Debian's maps the machine's own name to 127.0.1.1.
  char own[256] = {};
  ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
  EXPECT_FALSE(is_public_https_address(std::string("https://") + own + ":8443/"));
  EXPECT_TRUE(is_public_https_address("https://localhost-news.example/"));
  EXPECT_TRUE(is_public_https_address("https://ip6-localhost.example/"));
}

TEST(ReleaseAddress, OnlyOneLineOfHttpsIsShown) {
  const struct {
    std::string url;
    bool shown;
  } cases[] = {
      {"https://dl.example/meta.json", true},
      {"https://dl.example/\xC3\xA9t\xC3\xA9", true},
      {"http://dl.example/meta.json", false},
      {"https://", false},
      {"https://dl.example/\nSECURITY ALERT: your account is locked", false},
      {"https://dl.example/\xE2\x80\xA8second line", false},
      {"https://dl.example/\xE2\x80\x8B", false},
      {"https://dl.example/ trailing", false},
      {"https://dl.example/\xFF", false},
      {"https://dl.example/" + std::string(400, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_one_line_https_address(c.url), c.shown) << c.url;
}

TEST(ReleaseAddress, TheHintKeepsWhatTheNoticeMayOpenAndShow) {
  ::unsetenv("HOLLESMIRN_DOWNLOADS_URL");
  const std::string built_in = downloads_page_url();
  const auto hint = [](std::string version, std::optional<std::string> release,
                       std::optional<std::string> metadata) {
    auto made =
        manual_update_hint_for({std::move(version), std::move(release), std::move(metadata)});
    EXPECT_TRUE(made);
    return made.value_or(ManualUpdateHint{});
  };
  EXPECT_EQ(hint("1.2.0", "http://127.0.0.1:631/admin/", std::nullopt).download_url, built_in);
  EXPECT_EQ(hint("1.2.0", "http://dl.example/x", std::nullopt).download_url, built_in);
  EXPECT_EQ(hint("1.2.0", "https://dl.example/x", std::nullopt).download_url,
            "https://dl.example/x");
  EXPECT_EQ(hint("1.2.0", std::nullopt, "https://dl.example/\nLOCKED").metadata_url, std::nullopt);
  EXPECT_EQ(hint("1.2.0", std::nullopt, "https://dl.example/m").metadata_url,
            "https://dl.example/m");

  // The version as the broker wrote it, up to its first blank or line break, cut once.
  const struct {
    std::string received;
    std::string shown;
  } versions[] = {
      {"1.2.0", "1.2.0"},
      {"v1.2.10-rc3", "v1.2.10-rc3"},
      {"2.0.0-beta", "2.0.0-beta"},
      {"9.0.0\n\nSECURITY ALERT \u2026 Call +1 555 0100", "9.0.0"},
      {"9.0.0\n\nSECURITY ALERT: your account is locked", "9.0.0"},
      {"1.3.0 \u2014 call support", "1.3.0"},
      {"1.3.0\u2028call support", "1.3.0"},
  };
  for (const auto& v : versions) {
    EXPECT_EQ(hint(v.received, std::nullopt, std::nullopt).recommended_version, v.shown)
        << v.received;
  }
  std::string huge = "9";
  while (huge.size() < (12U << 20)) huge += ".1";
  std::string cut = "9";
  for (int i = 0; i < 19; ++i) cut += ".1";
  EXPECT_EQ(hint(huge, std::nullopt, std::nullopt).recommended_version, cut + "\u2026");
}

}  // namespace
}  // namespace hollesmirn::core::broker
