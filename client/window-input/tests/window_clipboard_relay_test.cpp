// Clipboard requests of other threads answered by the UI thread's frame.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "window_clipboard_relay.hpp"

namespace hollesmirn::window_input {
namespace {

using namespace std::chrono_literals;

class FakeStore final : public ClipboardStore {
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

// Serves like the frame loop, every few milliseconds, until `asked` is ready.
template <typename T>
T serve_until_answered(WindowClipboardRelay& relay, ClipboardStore& store, std::future<T>& asked) {
  while (asked.wait_for(5ms) != std::future_status::ready) relay.serve(store);
  return asked.get();
}

TEST(WindowClipboardRelay, ReadsAndWritesOfAnotherThreadGoThroughTheServingThread) {
  WindowClipboardRelay relay;
  FakeStore store;
  store.text = "from the desktop";

  auto read = std::async(std::launch::async, [&] { return relay.read_text(5s); });
  auto got = serve_until_answered(relay, store, read);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, "from the desktop");

  auto write = std::async(std::launch::async, [&] { return relay.write_text("from afar", 5s); });
  EXPECT_TRUE(serve_until_answered(relay, store, write).has_value());
  EXPECT_EQ(store.text, "from afar");

  store.text.reset();
  auto empty = std::async(std::launch::async, [&] { return relay.read_text(5s); });
  const auto nothing = serve_until_answered(relay, store, empty);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), "the clipboard holds no text");
}

TEST(WindowClipboardRelay, AnUnansweredWriteFailsAndDoesNotLandLater) {
  WindowClipboardRelay relay;
  FakeStore store;
  const auto written = relay.write_text("too late", 20ms);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "the window did not answer in time");
  relay.serve(store);
  EXPECT_FALSE(store.text.has_value());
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
