// The toolkit clipboard against the real X11 CLIPBOARD selection, with xclip as the peer.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "desktop_clipboard.hpp"
#include "desktop_library_leaks.hpp"
#include "log/log_sink.hpp"
#include "xvfb_server.hpp"

namespace hollesmirn::window_input {
namespace {

class X11Clipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::XvfbServer();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    SDL_Quit();
    delete server_;
    server_ = nullptr;
  }

  // Runs `command` while SDL answers selection requests on this thread.
  static std::optional<std::string> run_while_pumping(const std::string& command) {
    auto result =
        std::async(std::launch::async, [command] { return testing::run_capture(command); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      SDL_PumpEvents();
    }
    return result.get();
  }

  static testing::XvfbServer* server_;
};

testing::XvfbServer* X11Clipboard::server_ = nullptr;

TEST_F(X11Clipboard, WrittenTextIsReadByOtherPrograms) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::x11);
  ASSERT_TRUE(clipboard.has_system_clipboard());
  EXPECT_FALSE(clipboard.has_wayland_clipboard());
  clipboard.set("h\xc3\xa9llo\nworld");
  const auto read = run_while_pumping("timeout 10 xclip -o -selection clipboard");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "h\xc3\xa9llo\nworld");
}

TEST_F(X11Clipboard, TextOfOtherProgramsIsRead) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::x11);
  ASSERT_TRUE(
      testing::run_capture(
          "printf 'from\\r\\nxclip' | xclip -i -selection clipboard -loops 1 >/dev/null 2>&1 &"
          " sleep 0.3")
          .has_value());
  EXPECT_EQ(clipboard.get(), "from\r\nxclip");
}

TEST_F(X11Clipboard, CopiedFilesGiveNoTextAndOneError) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::x11);
  ASSERT_TRUE(testing::run_capture("printf 'file:///tmp/x' | xclip -i -selection clipboard"
                                   " -t text/uri-list -loops 2 >/dev/null 2>&1 & sleep 0.3")
                  .has_value());
  log::CaptureSink capture;
  EXPECT_FALSE(clipboard.get().has_value());
  int errors = 0;
  for (const auto& event : capture.events()) {
    errors += event.level == log::Level::error ? 1 : 0;
  }
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace hollesmirn::window_input
