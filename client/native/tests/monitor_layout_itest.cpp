// Running xrandr: the program is looked up on PATH, a failing or stuck run gives no layout.
// A stand-in xrandr is used because a stuck or failing one cannot be provoked from the
// real program.

#include "native/monitors/monitor_layout.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scoped_env.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::native {
namespace {

class FakeXrandr : public ::testing::Test {
 protected:
  void SetUp() override { environment_.set("PATH", folder_.string()); }
  void install(const std::string& script) {
    const auto program = folder_ / "xrandr";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    ::chmod(program.c_str(), 0755);
  }

  test_support::ScratchFolder scratch_{"xrandr"};
  const std::filesystem::path& folder_ = scratch_.path();
  test_support::ScopedEnvironment environment_;
};

TEST_F(FakeXrandr, ParsesTheListingOfASuccessfulRun) {
  install(
      "[ \"$1\" = --listmonitors ] || exit 2\n"
      "echo 'Monitors: 2'\n"
      "echo ' 0: +*DP-1 2560/597x1440/336+0+0  DP-1'\n"
      "echo ' 1: +HDMI-1 1920/531x1080/299+2560+0  HDMI-1'");
  const auto layout = query_xrandr_monitors();
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->screens.size(), 2U);
  EXPECT_EQ(layout->remote_size, (RemoteSize{4480, 1440}));
}

TEST_F(FakeXrandr, FailingMissingOrStuckRunsGiveNoLayout) {
  install("echo 'Monitors: 1'; echo ' 0: +*A 800/1x600/1+0+0 A'; exit 1");
  EXPECT_FALSE(query_xrandr_monitors().has_value()) << "non-zero exit";

  // Stuck: without the time limit this would block the UI thread for good.
  install("exec /bin/sleep 600");
  EXPECT_FALSE(query_xrandr_monitors().has_value()) << "stuck run";

  std::filesystem::remove(folder_ / "xrandr");
  EXPECT_FALSE(query_xrandr_monitors().has_value()) << "no program";
}

TEST_F(FakeXrandr, AWaylandWindowGetsNoLayoutWhateverXrandrSays) {
  // As Xwayland lists a compositor's outputs.
  install("echo ran > '" + (folder_ / "ran").string() +
          "'\n"
          "echo 'Monitors: 2'\n"
          "echo ' 0: +XWAYLAND0 1280/339x1024/271+0+0  XWAYLAND0'\n"
          "echo ' 1: +XWAYLAND1 1024/271x768/203+1280+0  XWAYLAND1'");
  EXPECT_FALSE(query_local_monitors(window_input::DisplayKind::Wayland).has_value());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "ran"));
  const auto on_x11 = query_local_monitors(window_input::DisplayKind::X11);
  ASSERT_TRUE(on_x11.has_value());
  EXPECT_EQ(on_x11->screens.size(), 2U);
}

// The only test here that asks for the process-wide layout: the first request decides.
TEST_F(FakeXrandr, SnapshotRunsXrandrOncePerProcess) {
  const auto runs = folder_ / "runs";
  install("echo run >> '" + runs.string() +
          "'\n"
          "echo 'Monitors: 1'; echo ' 0: +*A 800/1x600/1+0+0 A'");
  const auto first = monitor_layout_snapshot();
  std::filesystem::remove(folder_ / "xrandr");
  const auto second = monitor_layout_snapshot();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first, second);
  std::ifstream in(runs);
  const std::string lines(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(lines, "run\n");
}

}  // namespace
}  // namespace hollesmirn::native
