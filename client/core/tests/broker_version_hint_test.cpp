// Which recommended versions give an update notice, and what it points to.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/broker/manual_update_hint.hpp"
#include "core/broker/service_addresses.hpp"

namespace hollesmirn::core::broker {
namespace {

TEST(VersionHint, NumbersAreTheDigitRuns) {
  using Numbers = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_version_numbers("v1.2.10-rc3"), (Numbers{1, 2, 10, 3}));
  EXPECT_EQ(parse_version_numbers("18446744073709551615"), (Numbers{18446744073709551615u}));
  EXPECT_EQ(parse_version_numbers("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_version_numbers("latest"), std::nullopt);
  EXPECT_EQ(parse_version_numbers("\xD9\xA3"), std::nullopt);  // Arabic-Indic three
}

TEST(VersionHint, OnlyANewerVersionGivesAHint) {
  for (const char* newer : {"1.0.3", "1.1", "2", "v1.0.10", "1.0.2-hotfix1"}) {
    EXPECT_TRUE(manual_update_hint_for({newer, std::nullopt, std::nullopt})) << newer;
  }
  for (const char* not_newer :
       {"1.0.2", "1.0.2.0", "1.0", "0.9.9", "latest", "", "1234567890123456789012345"}) {
    EXPECT_FALSE(manual_update_hint_for({not_newer, std::nullopt, std::nullopt})) << not_newer;
  }
}

TEST(VersionHint, DownloadAddressIsTheBrokersWebAddressOrOurDownloadsPage) {
  ::unsetenv("HOLLESMIRN_DOWNLOADS_URL");
  const std::string built_in = downloads_page_url();
  EXPECT_EQ(built_in.rfind("https://", 0), 0u);
  EXPECT_NE(built_in.find("/app/downloads/current-version/"), std::string::npos);

  const auto with_address =
      manual_update_hint_for({"1.2.0", "https://dl.example/x", "https://dl.example/meta"});
  ASSERT_TRUE(with_address);
  EXPECT_EQ(*with_address, (ManualUpdateHint{"1.0.2", "1.2.0", "https://dl.example/x",
                                             "https://dl.example/meta", false}));
  for (const char* unusable : {"", "javascript:alert(1)", "file:///etc/passwd", "dl.example"}) {
    const auto hint = manual_update_hint_for({"1.2.0", std::string(unusable), std::nullopt});
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->download_url, built_in) << unusable;
  }
  EXPECT_EQ(manual_update_hint_for({"1.2.0", std::nullopt, std::nullopt})->download_url, built_in);

  ::setenv("HOLLESMIRN_DOWNLOADS_URL", "https://mirror.example/app/downloads/current-version/", 1);
  EXPECT_EQ(manual_update_hint_for({"1.2.0", std::nullopt, std::nullopt})->download_url,
            "https://mirror.example/app/downloads/current-version/");
  ::unsetenv("HOLLESMIRN_DOWNLOADS_URL");
}

}  // namespace
}  // namespace hollesmirn::core::broker
