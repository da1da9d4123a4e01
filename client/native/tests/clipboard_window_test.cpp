// On a Wayland window the bridge reaches the clipboard through the window's own connection:
// its requests wait for the UI thread, and nothing it does starts a clipboard tool.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "clipboard/command_line_clipboard.hpp"
#include "test_files.hpp"
#include "window_clipboard_relay.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;

class WindowStore final : public window_input::ClipboardStore {
 public:
  Expected<std::string, std::string> get_text() override {
    if (!text) return unexpected(std::string("the clipboard holds no text"));
    return *text;
  }
  Expected<void, std::string> set_text(std::string_view written) override {
    text = std::string(written);
    return {};
  }
  std::optional<std::string> text;
};

class WaylandWindowClipboard : public ::testing::Test {
 protected:
  void SetUp() override { window_input::publish_window_clipboard_relay(relay_); }
  void TearDown() override { window_input::publish_window_clipboard_relay(nullptr); }

  // Runs `ask` on another thread while this one serves as the frame loop does.
  template <typename Ask>
  auto while_serving(Ask ask) {
    auto asked = std::async(std::launch::async, ask);
    while (asked.wait_for(5ms) != std::future_status::ready) relay_->serve(store_);
    return asked.get();
  }

  std::shared_ptr<window_input::WindowClipboardRelay> relay_ =
      std::make_shared<window_input::WindowClipboardRelay>();
  WindowStore store_;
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

  store_.text = "copied locally";
  const auto read = while_serving([&] { return clipboard.read_text(); });
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, "copied locally");

  EXPECT_TRUE(while_serving([&] { return clipboard.write_text("from the workspace"); }));
  EXPECT_EQ(store_.text, "from the workspace");

  EXPECT_FALSE(clipboard.read_image().has_value());
  EXPECT_FALSE(clipboard.write_image(RgbaImage{1, 1, {0, 0, 0, 255}}).has_value());
  EXPECT_FALSE(std::filesystem::exists(tools.path() / "ran"));
}

}  // namespace
}  // namespace hollesmirn::native
