// The toolkit clipboard against the real X11 CLIPBOARD selection, with xclip as the peer.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/log/log_sink.hpp"
#include "support/desktop_library_leaks.hpp"
#include "support/xvfb_server.hpp"
#include "window_input/window_system/desktop_clipboard.hpp"

// Last: Xlib's macros (None, Bool ...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace hollesmirn::window_input {
namespace {

class X11Clipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test_support::XvfbServer();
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
        std::async(std::launch::async, [command] { return test_support::run_capture(command); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      SDL_PumpEvents();
    }
    return result.get();
  }

  // Starts xclip as the clipboard's owner (it serves until the X server goes) and waits until
  // it answers with `expected` (before that, the owner may still be this process).
  static void own_clipboard_with_xclip(const std::string& printf_text, const std::string& type,
                                       const std::string& expected) {
    ASSERT_TRUE(test_support::run_capture("printf '" + printf_text +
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

  static test_support::XvfbServer* server_;
};

test_support::XvfbServer* X11Clipboard::server_ = nullptr;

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

// Only files on the clipboard is a normal state: no text, and nothing at WARN or above.
TEST_F(X11Clipboard, CopiedFilesGiveNoTextAndOnlyADebugLine) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::X11);
  own_clipboard_with_xclip("file:///tmp/x", "text/uri-list", "file:///tmp/x");
  log::CaptureSink capture;
  EXPECT_FALSE(clipboard.get().has_value());
  int debug_lines = 0;
  for (const auto& event : capture.events()) {
    EXPECT_LT(event.level, log::Level::Warn) << event.message;
    debug_lines += event.level == log::Level::Debug ? 1 : 0;
  }
  EXPECT_EQ(debug_lines, 1);
}

// A file manager's way of holding copied files: the CLIPBOARD owner lists a copied-file
// target beside a text alias, and serves the alias as UTF8_STRING. Runs on a connection and
// thread of its own until it goes.
class FileManagerOwner {
 public:
  explicit FileManagerOwner(std::string alias)
      : alias_(std::move(alias)), display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, atom("CLIPBOARD"), window_, CurrentTime);
    XFlush(display_);
    serving_ = std::thread([this] { serve(); });
  }
  ~FileManagerOwner() {
    stop_ = true;
    serving_.join();
    XCloseDisplay(display_);
  }
  FileManagerOwner(const FileManagerOwner&) = delete;
  FileManagerOwner& operator=(const FileManagerOwner&) = delete;

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void serve() {
    const Atom targets[] = {atom("TARGETS"), atom("UTF8_STRING"),
                            atom("x-special/gnome-copied-files")};
    while (!stop_) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != SelectionRequest) continue;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XSelectionEvent answer{};
      answer.type = SelectionNotify;
      answer.requestor = request.requestor;
      answer.selection = request.selection;
      answer.target = request.target;
      answer.time = request.time;
      answer.property = request.property;
      if (request.target == targets[0]) {
        XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 3);
      } else if (request.target == targets[1]) {
        XChangeProperty(display_, request.requestor, request.property, targets[1], 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(alias_.data()),
                        static_cast<int>(alias_.size()));
      } else {
        answer.property = None;
      }
      XSendEvent(display_, request.requestor, False, NoEventMask,
                 reinterpret_cast<XEvent*>(&answer));
      XFlush(display_);
    }
  }

  std::string alias_;
  Display* display_;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

// Text alone never makes copied files: only the owner's copied-file target does, and never
// for what this clipboard wrote itself.
TEST_F(X11Clipboard, OnlyAnOwnerListingACopiedFileTargetHoldsCopiedFiles) {
  DesktopClipboard clipboard = clipboard_new(DisplayKind::X11);
  own_clipboard_with_xclip("copy\\nfile:///tmp/x", "UTF8_STRING", "copy\nfile:///tmp/x");
  EXPECT_EQ(clipboard.get(), "copy\nfile:///tmp/x");
  EXPECT_FALSE(clipboard.holds_copied_files("copy\nfile:///tmp/x"))
      << "xclip answers a copied-file target it does not list";
  {
    const FileManagerOwner file_manager("copy\nfile:///tmp/x");
    for (int i = 0; i < 200 && clipboard.get() != "copy\nfile:///tmp/x"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(clipboard.holds_copied_files("copy\nfile:///tmp/x"));
    EXPECT_FALSE(clipboard.holds_copied_files("report.pdf")) << "no file list to ask about";
  }
  clipboard.set("copy\nfile:///tmp/y");
  EXPECT_FALSE(clipboard.holds_copied_files("copy\nfile:///tmp/y"));
}

}  // namespace
}  // namespace hollesmirn::window_input
