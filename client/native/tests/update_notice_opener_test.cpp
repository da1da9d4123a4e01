// "Open downloads" with the desktop's own opener, a stand-in xdg-open on a private PATH: an
// opener that starts and then fails is logged like one that cannot start.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/log/log_sink.hpp"
#include "native/ui/session/update_notice.hpp"
#include "test_files.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using ui::ItemKind;

// The script on the private PATH records the URL it was given, then exits with status 4. The
// opener therefore starts but fails.
TEST(UpdateNoticeOpener, AnOpenerThatFailsAfterStartingIsLoggedWithItsErrorAndTheAddress) {
  testing::ScratchFolder bin;
  const std::string recorded = (bin / "opened").string();
  testing::write_executable(bin / "xdg-open",
                            "#!/bin/sh\nprintf '%s' \"$1\" > '" + recorded + "'; exit 4\n");
  testing::ScopedVariable path("PATH", bin.path().c_str());
  core::broker::ManualUpdateHint hint{"1.0.2", "1.1.0", "https://downloads.test/client",
                                      std::nullopt, false};
  testing::UiHarness harness([&] { ui::draw_update_notice_bar(hint); });
  // The sink is created before the click so it captures the warning.
  log::CaptureSink sink;
  harness.click(ItemKind::Button, "Open downloads");
  // The warning may arrive after the click returns, so this waits at most 500 × 10 ms = 5 s for
  // it.
  for (int wait = 0; wait < 500 && sink.with_message("manual update link open failed").empty();
       ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto warnings = sink.with_message("manual update link open failed");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  ASSERT_NE(warnings[0].field("url"), nullptr);
  EXPECT_NE(warnings[0].field("url")->find("https://downloads.test/client"), std::string::npos);
  ASSERT_NE(warnings[0].field("error"), nullptr);
  // The logged error carries the opener's exit status, 4.
  EXPECT_NE(warnings[0].field("error")->find("exit status: 4"), std::string::npos)
      << *warnings[0].field("error");
  EXPECT_EQ(testing::read_file(recorded), "https://downloads.test/client");
  // A failed open leaves the notice undismissed.
  EXPECT_FALSE(hint.dismissed);
}

}  // namespace
}  // namespace hollesmirn::native
