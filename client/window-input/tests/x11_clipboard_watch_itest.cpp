// The X server's word that the clipboard changed hands, on a private Xvfb, with xclip and a
// plain Xlib connection of the test's own as the clipboard's owners.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/scoped_env.hpp"
#include "support/xvfb_server.hpp"
#include "window_input/window_system/x11_clipboard_watch.hpp"

// Last: Xlib's macros (None, Bool ...) would clash with the names above.
#include <X11/Xlib.h>

namespace hollesmirn::window_input {
namespace {

using namespace std::chrono_literals;

// Whether the watch tells of a change within `limit`, sleeping on its descriptor meanwhile.
bool told_within(X11ClipboardWatch& watch, std::chrono::milliseconds limit) {
  // take_changes is checked before the time left, so a change already pending is reported even at
  // the deadline. poll only sleeps until the descriptor is readable or time runs out, and its
  // result is ignored because the loop checks again.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (watch.take_changes()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{watch.descriptor(), POLLIN, 0};
    (void)poll(&readable, 1, static_cast<int>(left.count()));
  }
}

// xclip copies the word "copied" into the named selection with its output discarded. Success here
// only means run_capture returned a value.
bool copy_with_xclip(const std::string& selection) {
  return test_support::run_capture("printf copied | xclip -i -selection " + selection +
                                   " >/dev/null 2>&1")
      .has_value();
}

// One Xvfb is started for the whole suite. Each test sets DISPLAY in its own scoped environment
// and opens a fresh watch, so changes from an earlier test are not carried over.
class X11ClipboardWatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<test_support::XvfbServer>();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    // DISPLAY is set before open, because without it open returns null, as the last test shows.
    environment_.set("DISPLAY", server_->display());
    watch_ = X11ClipboardWatch::open();
    ASSERT_NE(watch_, nullptr);
  }

  static std::unique_ptr<test_support::XvfbServer> server_;
  test_support::ScopedEnvironment environment_;
  std::unique_ptr<X11ClipboardWatch> watch_;
};

std::unique_ptr<test_support::XvfbServer> X11ClipboardWatchTest::server_;

TEST_F(X11ClipboardWatchTest, ACopyByAnotherProgramIsToldAndNothingElse) {
  EXPECT_FALSE(told_within(*watch_, 300ms)) << "told with nothing copied";
  ASSERT_TRUE(copy_with_xclip("clipboard"));
  EXPECT_TRUE(told_within(*watch_, 5s));
  // A second take_changes right after a reported change returns false, so taking changes clears
  // them.
  EXPECT_FALSE(watch_->take_changes()) << "one copy told twice";

  // The primary selection is not the clipboard.
  ASSERT_TRUE(copy_with_xclip("primary"));
  // A copy into the primary selection must not count as a clipboard change.
  EXPECT_FALSE(told_within(*watch_, 300ms));
}

TEST_F(X11ClipboardWatchTest, EveryCopyOfAnOwnerAndItsEndAreTold) {
  Display* const owner = XOpenDisplay(nullptr);
  ASSERT_NE(owner, nullptr);
  const Atom clipboard = XInternAtom(owner, "CLIPBOARD", False);
  // The owner uses its own Xlib connection, separate from the watch's.
  const Window window = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
  const auto take = [&](Window by) {
    XSetSelectionOwner(owner, clipboard, by, CurrentTime);
    // XFlush sends the ownership request before the wait. Without it the server might not see the
    // change within the limit.
    XFlush(owner);
  };
  take(window);
  EXPECT_TRUE(told_within(*watch_, 5s)) << "a new owner";
  // Taking ownership again with the same window must still be reported.
  take(window);
  EXPECT_TRUE(told_within(*watch_, 5s)) << "the same owner's next copy";
  XDestroyWindow(owner, window);
  XFlush(owner);
  EXPECT_TRUE(told_within(*watch_, 5s)) << "the owner's window gone";

  take(XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0));
  EXPECT_TRUE(told_within(*watch_, 5s));
  // Closing the connection ends ownership of the second window, which was never destroyed
  // explicitly.
  XCloseDisplay(owner);
  EXPECT_TRUE(told_within(*watch_, 5s)) << "the owner's connection closed";
}

TEST(X11ClipboardWatchOpen, NoWatchWithoutADisplayOrWithoutXFixes) {
  test_support::ScopedEnvironment environment;
  environment.unset("DISPLAY");
  EXPECT_EQ(X11ClipboardWatch::open(), nullptr);

  // This server runs without the XFIXES extension, and open must return null there too, not only
  // when DISPLAY is unset.
  const test_support::XvfbServer without_xfixes({"-extension", "XFIXES"});
  ASSERT_FALSE(without_xfixes.display().empty()) << "Xvfb did not start";
  environment.set("DISPLAY", without_xfixes.display());
  EXPECT_EQ(X11ClipboardWatch::open(), nullptr);
}

}  // namespace
}  // namespace hollesmirn::window_input
