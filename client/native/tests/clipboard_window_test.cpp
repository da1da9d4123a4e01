// On a Wayland window the bridge reaches the clipboard through the window's own connection:
// its requests wait for the UI thread, and nothing it does starts a clipboard tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "native/clipboard/command_line_clipboard.hpp"
#include "support/scripted_clipboard.hpp"
#include "test_files.hpp"
#include "window_input/window_system/window_clipboard_relay.hpp"

namespace hollesmirn::native {
namespace {

class WaylandWindowClipboard : public ::testing::Test {
 protected:
  void SetUp() override { window_input::publish_window_clipboard_relay(relay_); }
  void TearDown() override { window_input::publish_window_clipboard_relay(nullptr); }

  template <typename Ask>
  auto while_serving(Ask ask) {
    return window_input::testing::ask_while_serving(*relay_, store_, ask);
  }

  std::shared_ptr<window_input::WindowClipboardRelay> relay_ =
      std::make_shared<window_input::WindowClipboardRelay>();
  window_input::testing::ScriptedClipboard store_{"copied locally"};
};

TEST_F(WaylandWindowClipboard, TextTravelsThroughTheWindowAndNoToolRuns) {
  // Every clipboard tool would be found here and fail loudly; none may be asked.
  const testing::ScratchFolder tools;
  for (const char* name : {"wl-paste", "wl-copy", "xclip"}) {
    testing::write_executable(tools / name,
                              "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/ran\"\nexit 1\n");
  }
  testing::ScopedEnvironment environment;
  environment.set("PATH", tools.path().string());
  environment.set("DISPLAY", ":99");
  environment.set("WAYLAND_DISPLAY", "wayland-99");

  auto opened = open_local_clipboard();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  LocalClipboard& clipboard = **opened;

  const auto read = while_serving([&] { return clipboard.read_text(); });
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, "copied locally");

  EXPECT_TRUE(while_serving([&] { return clipboard.write_text("from the workspace"); }));
  EXPECT_EQ(store_.get_text().value_or(""), "from the workspace");

  EXPECT_FALSE(clipboard.takes_images());
  EXPECT_FALSE(clipboard.read_png().has_value());
  EXPECT_FALSE(std::filesystem::exists(tools.path() / "ran"));
}

}  // namespace
}  // namespace hollesmirn::native
