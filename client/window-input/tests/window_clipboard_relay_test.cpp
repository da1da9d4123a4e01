// Clipboard requests of other threads answered by the UI thread's frame.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "test_support.hpp"
#include "window_input/window_system/window_clipboard_relay.hpp"

namespace hollesmirn::window_input {
namespace {

using namespace std::chrono_literals;
using testing::ask_while_serving;
using testing::ScriptedClipboard;

TEST(WindowClipboardRelay, ReadsAndWritesOfAnotherThreadGoThroughTheServingThread) {
  WindowClipboardRelay relay;
  ScriptedClipboard store("from the desktop");

  const auto got = ask_while_serving(relay, store, [&] { return relay.read_text(5s); });
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, "from the desktop");

  EXPECT_TRUE(ask_while_serving(relay, store, [&] { return relay.write_text("from afar", 5s); }));
  EXPECT_EQ(store.get_text().value_or(""), "from afar");

  ScriptedClipboard empty(std::nullopt);
  const auto nothing = ask_while_serving(relay, empty, [&] { return relay.read_text(5s); });
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), "the clipboard holds no text");
}

TEST(WindowClipboardRelay, AnUnansweredWriteFailsAndDoesNotLandLater) {
  WindowClipboardRelay relay;
  ScriptedClipboard store(std::nullopt);
  const auto written = relay.write_text("too late", 20ms);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "the window did not answer in time");
  relay.serve(store);
  EXPECT_FALSE(store.get_text().has_value());
}

TEST(WindowClipboardRelay, ClosingFailsTheWaitingRequestAndEveryLaterOne) {
  WindowClipboardRelay relay;
  auto waiting = std::async(std::launch::async, [&] { return relay.read_text(10s); });
  std::this_thread::sleep_for(20ms);  // asked, most likely, before the window goes
  relay.close();
  const auto failed = waiting.get();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the window is gone");

  const auto later = relay.write_text("x", 10s);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error(), "the window is gone");
}

}  // namespace
}  // namespace hollesmirn::window_input
