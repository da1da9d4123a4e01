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
    // Xlib buffers the selection ownership until the next pump; flush it before the peer asks.
    SDL_PumpEvents();
    auto result =
        std::async(std::launch::async, [command] { return testing::run_capture(command); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      SDL_PumpEvents();
    }
    return result.get();
  }

  // Starts xclip as the clipboard's owner (it serves until the X server goes) and waits until
  // it answers with `expected` (before that, the owner may still be this process).
  static void own_clipboard_with_xclip(const std::string& printf_text, const std::string& type,
                                       const std::string& expected) {
    ASSERT_TRUE(testing::run_capture("printf '" + printf_text +
                                     "' | xclip -i -selection clipboard -t " + type +
                                     " >/dev/null 2>&1 &")
                    .has_value());
    for (int i = 0; i < 200; ++i) {
      const auto answer =
          run_while_pumping("timeout 2 xclip -o -selection clipboard -t " + type + " 2>/dev/null");
      if (answer == expected) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "xclip did not take the clipboard";
  }

  static testing::XvfbServer* server_;
};

testing::XvfbServer* X11Clipboard::server_ = nullptr;

TEST_F(X11Clipboard, WrittenTextIsReadByOtherPrograms) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::X11);
  ASSERT_TRUE(clipboard.has_system_clipboard());
  EXPECT_FALSE(clipboard.has_wayland_clipboard());
  clipboard.set("h\xc3\xa9llo\nworld");
  const auto read = run_while_pumping("timeout 10 xclip -o -selection clipboard");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "h\xc3\xa9llo\nworld");
}

TEST_F(X11Clipboard, TextOfOtherProgramsIsRead) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::X11);
  own_clipboard_with_xclip("from\\r\\nxclip", "UTF8_STRING", "from\r\nxclip");
  EXPECT_EQ(clipboard.get(), "from\r\nxclip");
}

TEST_F(X11Clipboard, CopiedFilesGiveNoTextAndOneError) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::X11);
  own_clipboard_with_xclip("file:///tmp/x", "text/uri-list", "file:///tmp/x");
  log::CaptureSink capture;
  EXPECT_FALSE(clipboard.get().has_value());
  int errors = 0;
  for (const auto& event : capture.events()) {
    errors += event.level == log::Level::Error ? 1 : 0;
  }
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace hollesmirn::window_input
