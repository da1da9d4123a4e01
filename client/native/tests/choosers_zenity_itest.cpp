// The real zenity on a private Xvfb: the files and folder choosers' arguments open dialogs
// whose choice comes back as the chosen path, and a cancelled dialog gives nothing. xdotool
// plays the user.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/process.hpp"
#include "core/platform/program_lookup.hpp"
#include "native/choosers/native_picker.hpp"
#include "support/scratch_folder.hpp"
#include "support/xvfb_server.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class RealZenity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!core::platform::find_program("Xvfb") || !core::platform::find_program("zenity") ||
        !core::platform::find_program("xdotool")) {
      return;
    }
    xvfb_ = std::make_unique<test_support::XvfbServer>();  // one for the suite
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!xvfb_ || xvfb_->display().empty()) GTEST_SKIP() << "needs Xvfb, zenity and xdotool";
    ASSERT_FALSE(root_.empty());
    ::setenv("DISPLAY", xvfb_->display().c_str(), 1);
    // zenity keeps recent files and settings under HOME: give it a private one.
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / ".local").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    // Without a settings daemon the chooser opens on "Recent", where nothing can be chosen;
    // a settings file makes it open in the working folder instead.
    const fs::path keyfile = root_ / ".config" / "glib-2.0" / "settings" / "keyfile";
    fs::create_directories(keyfile.parent_path());
    std::ofstream(keyfile) << "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n";
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
  }
  void TearDown() override { fs::current_path(saved_cwd_); }

  // Runs xdotool; a dialog that never shows ends the wait after the time limit.
  static bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const auto result =
        core::platform::run_process(core::platform::ProcessSpec{.arguments = arguments},
                                    {.time_limit = std::chrono::seconds(20)});
    return result && result->success();
  }
  static bool focus_dialog(const std::string& title) {
    return xdotool({"search", "--sync", "--name", title, "windowfocus", "--sync"});
  }

  // A freshly mapped dialog may refuse the focus or miss the first keys: play the user's keys
  // again until the chooser returns, and close the dialog for good if it never does.
  static bool answered(std::future<Strings>& picked, const std::string& title,
                       const std::vector<std::vector<std::string>>& keys) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (focus_dialog(title)) {
        for (const auto& step : keys) xdotool(step);
      }
      if (picked.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return true;
    }
    xdotool({"search", "--name", title, "windowkill"});
    return false;
  }

  test_support::ScratchFolder scratch_{"hollesmirn-zenity"};
  const fs::path& root_ = scratch_.path();
  fs::path saved_cwd_ = fs::current_path();
  static std::unique_ptr<test_support::XvfbServer> xvfb_;
};

std::unique_ptr<test_support::XvfbServer> RealZenity::xvfb_;

TEST_F(RealZenity, ATypedChoiceComesBackAsOnePath) {
  const fs::path chosen = root_ / "quarterly report.txt";
  std::ofstream(chosen) << "numbers";
  const std::string title = "Choose files for the zenity test";
  auto picked = std::async(std::launch::async,
                           [&title] { return run_native_picker(PickerMode::Files, title); });
  ASSERT_TRUE(answered(picked, title,
                       {{"key", "ctrl+l"},
                        {"key", "ctrl+a"},
                        {"type", "--delay", "20", chosen.string()},
                        {"key", "Return"}}));
  EXPECT_EQ(picked.get(), (Strings{chosen.string()}));
}

TEST_F(RealZenity, TheFolderChooserChoosesTheFolderItOpensIn) {
  const fs::path chosen = root_ / "tax papers";
  fs::create_directories(chosen);
  fs::current_path(chosen);
  const std::string title = "Choose where the zenity test saves";
  auto picked = std::async(std::launch::async,
                           [&title] { return run_native_picker(PickerMode::Folder, title); });
  ASSERT_TRUE(answered(picked, title, {{"key", "Return"}}));
  EXPECT_EQ(picked.get(), (Strings{chosen.string()}));
}

TEST_F(RealZenity, ACancelledDialogChoosesNothing) {
  const std::string title = "Choose a folder for the zenity test";
  auto picked = std::async(std::launch::async,
                           [&title] { return run_native_picker(PickerMode::Folder, title); });
  ASSERT_TRUE(answered(picked, title, {{"key", "Escape"}}));
  EXPECT_TRUE(picked.get().empty());
}

}  // namespace
}  // namespace hollesmirn::native
