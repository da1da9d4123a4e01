// The desktop clipboard through the real xclip on a private Xvfb, and the bridge thread
// between that clipboard and the session's queues.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/util/base64.hpp"
#include "native/clipboard/clipboard_bridge.hpp"
#include "native/clipboard/command_line_clipboard.hpp"
#include "native/clipboard/copied_files.hpp"
#include "native/clipboard/png_encode.hpp"
#include "support/eventually.hpp"
#include "support/xvfb_server.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using test_support::run_capture;
using test_support::XvfbServer;

class XclipClipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<XvfbServer>();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    auto opened = open_local_clipboard();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    clipboard_ = std::move(*opened);
  }

  // Another program takes the clipboard: xclip serving `printf_text` as `target`. xclip's
  // parent exits before its child's claim on the selection reaches the server, so wait until
  // other programs are served the new text.
  static void own_with_xclip(const std::string& printf_text, const std::string& target) {
    const auto expected = run_capture("printf '" + printf_text + "'");
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(run_capture("printf '" + printf_text + "' | xclip -i -selection clipboard -t " +
                            target + " >/dev/null 2>&1")
                    .has_value());
    ASSERT_EQ(served_once_settled(target, *expected), *expected) << target;
  }
  static std::optional<std::string> xclip_output(const std::string& target) {
    return run_capture("timeout 5 xclip -o -selection clipboard -t " + target + " 2>/dev/null");
  }
  // What other programs are served as `target` once `settled` holds for it, or after 5 s.
  template <typename Settled>
  static std::optional<std::string> served_when(const std::string& target, Settled settled) {
    auto served = xclip_output(target);
    for (int i = 0; i < 50 && !settled(served); ++i) {
      std::this_thread::sleep_for(100ms);
      served = xclip_output(target);
    }
    return served;
  }
  static std::optional<std::string> served_once_settled(const std::string& target,
                                                        const std::string& expected) {
    return served_when(target, [&](const auto& served) { return served == expected; });
  }

  // The bridge's items with both abilities, and the session's ends of its queues.
  struct BridgeEnds {
    ClipboardBridgeItems items;
    core::session::ByteQueue::Sender inbound;
    core::session::ByteQueue::Receiver outbound;
  };
  static BridgeEnds bridge_items() {
    auto [in_tx, in_rx] = core::session::ByteQueue::bounded(32);
    auto [out_tx, out_rx] = core::session::ByteQueue::bounded(32);
    BridgeEnds ends{{}, std::move(in_tx), std::move(out_rx)};
    ends.items.inbound = std::move(in_rx);
    ends.items.outbound = std::move(out_tx);
    ends.items.rfb = std::make_shared<core::rfb::RfbSession>();
    ends.items.clipboard_copy_out = true;
    ends.items.clipboard_paste_in = true;
    return ends;
  }

  static std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<LocalClipboard> clipboard_;
};

std::unique_ptr<XvfbServer> XclipClipboard::server_;

RgbaImage two_by_one() { return RgbaImage{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}; }

// The bridge's clipboard with a count of its finished reads, each of which runs xclip.
class CountedReads final : public LocalClipboard {
 public:
  CountedReads(std::unique_ptr<LocalClipboard> clipboard, std::shared_ptr<std::atomic<int>> reads)
      : clipboard_(std::move(clipboard)), reads_(std::move(reads)) {}

  Expected<std::string, std::string> read_text() override {
    return counted(clipboard_->read_text());
  }
  Expected<void, std::string> write_text(std::string text) override {
    return clipboard_->write_text(std::move(text));
  }
  bool takes_images() const override { return clipboard_->takes_images(); }
  Expected<std::vector<std::uint8_t>, std::string> read_png() override {
    return counted(clipboard_->read_png());
  }
  Expected<void, std::string> write_png(std::span<const std::uint8_t> png) override {
    return clipboard_->write_png(png);
  }
  Expected<std::vector<std::string>, std::string> read_file_list() override {
    return counted(clipboard_->read_file_list());
  }
  int change_descriptor() const override { return clipboard_->change_descriptor(); }
  bool take_change() override { return clipboard_->take_change(); }

 private:
  template <typename Read>
  Read counted(Read read) {
    ++*reads_;
    return read;
  }

  std::unique_ptr<LocalClipboard> clipboard_;
  std::shared_ptr<std::atomic<int>> reads_;
};

std::string text_envelope(const std::string& text) {
  return R"({"kind":"text","bytes":")" + core::util::base64_encode(text) + "\"}";
}

TEST_F(XclipClipboard, TextOfOtherProgramsIsRead) {
  const struct {
    std::string printf_text, target, expected;
  } cases[] = {
      {"h\\303\\251llo\\nworld", "UTF8_STRING", "h\xc3\xa9llo\nworld"},
      {"caf\\351", "STRING", "caf\xc3\xa9"},  // Latin-1
      {"plain", "text/plain", "plain"},
  };
  for (const auto& c : cases) {
    own_with_xclip(c.printf_text, c.target);
    EXPECT_EQ(clipboard_->read_text().value_or("<none>"), c.expected) << c.target;
  }
  own_with_xclip("file:///tmp/x", "text/uri-list");
  EXPECT_FALSE(clipboard_->read_text().has_value()) << "a file list is no text";
}

TEST_F(XclipClipboard, WrittenTextAndImagesAreServedToOtherPrograms) {
  ASSERT_TRUE(clipboard_->write_text("h\xc3\xa9llo\nworld").has_value());
  EXPECT_EQ(served_once_settled("UTF8_STRING", "h\xc3\xa9llo\nworld"), "h\xc3\xa9llo\nworld");
  EXPECT_EQ(clipboard_->read_text().value_or("<none>"), "h\xc3\xa9llo\nworld");
  // xclip answers any target with its text; only the offered targets count.
  EXPECT_FALSE(clipboard_->read_png().has_value());

  // The file goes to other programs as it was given, byte for byte.
  std::vector<std::uint8_t> written;
  ASSERT_TRUE(encode_png(written, two_by_one()).has_value());
  EXPECT_TRUE(clipboard_->takes_images());
  ASSERT_TRUE(clipboard_->write_png(written).has_value());
  const std::string file(written.begin(), written.end());
  EXPECT_EQ(served_once_settled("image/png", file), file);
  EXPECT_EQ(clipboard_->read_png().value_or(std::vector<std::uint8_t>{}), written);
  EXPECT_FALSE(clipboard_->read_text().has_value());
}

TEST_F(XclipClipboard, CopiedFileListsAreFound) {
  own_with_xclip("copy\\nfile:///home/u/a%%20b.txt\\nfile:///tmp/c",
                 "x-special/gnome-copied-files");
  EXPECT_EQ(clipboard_copied_files(std::nullopt),
            (std::vector<std::string>{"/home/u/a b.txt", "/tmp/c"}));

  own_with_xclip("# comment\\r\\nfile://localhost/tmp/x\\r\\n", "text/uri-list");
  EXPECT_EQ(clipboard_->read_file_list().value_or(std::vector<std::string>{}),
            std::vector<std::string>{"/tmp/x"});
  EXPECT_EQ(clipboard_copied_files(std::nullopt), std::vector<std::string>{"/tmp/x"});
  EXPECT_EQ(clipboard_copied_files(std::vector<std::string>{"/given"}),
            std::vector<std::string>{"/given"});

  own_with_xclip("just text", "UTF8_STRING");
  EXPECT_EQ(clipboard_copied_files(std::nullopt), std::nullopt);
  EXPECT_TRUE(clipboard_->read_file_list().value_or(std::vector<std::string>{"x"}).empty());

  // Text written here, as the workspace's text is: its xclip answers the copied-file targets
  // with it too, but lists none of them.
  ASSERT_TRUE(clipboard_->write_text("copy\nfile:///tmp/x").has_value());
  ASSERT_EQ(served_once_settled("x-special/gnome-copied-files", "copy\nfile:///tmp/x"),
            "copy\nfile:///tmp/x");
  EXPECT_EQ(clipboard_copied_files(std::nullopt), std::nullopt);
  EXPECT_TRUE(clipboard_->read_file_list().value_or(std::vector<std::string>{"x"}).empty());
}

// The bridge thread itself: local copies go out, workspace texts come in, and it ends with
// the session's channel.
TEST_F(XclipClipboard, BridgeThreadKeepsBothClipboardsInStep) {
  auto [items, in_tx, out_rx] = bridge_items();
  items.paste_requested = std::make_shared<std::atomic<bool>>(false);

  own_with_xclip("copied here", "UTF8_STRING");
  auto done = std::async(std::launch::async, clipboard_bridge_worker, std::move(items));

  auto sent = out_rx.receive_blocking(5s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(std::string(sent->begin(), sent->end()), text_envelope("copied here"));

  const std::string envelope = R"({"kind":"text","bytes":"ZnJvbSB0aGUgd29ya3NwYWNl"})";
  ASSERT_TRUE(in_tx.try_send(std::vector<std::uint8_t>(envelope.begin(), envelope.end())));
  EXPECT_EQ(served_once_settled("UTF8_STRING", "from the workspace"), "from the workspace");

  in_tx.close();
  EXPECT_EQ(done.wait_for(5s), std::future_status::ready) << "the bridge outlived its session";
  EXPECT_FALSE(out_rx.try_receive().has_value()) << "its own write was sent back";
}

// Times the thread has gone to sleep so far (each wait that was not cut short by the
// scheduler).
long voluntary_switches(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
  }
  return -1;
}

// The X server tells of every copy and the session's queues wake the thread, so while nothing
// happens the bridge sleeps and runs no xclip; a copy by another program, the workspace's
// text and the end of the session each wake it.
TEST_F(XclipClipboard, BridgeThreadSleepsUntilACopyOrTheWorkspaceWakesIt) {
  BridgeEnds ends = bridge_items();
  ends.items.wake = std::make_shared<core::platform::ThreadWake>();
  ASSERT_GE(clipboard_->change_descriptor(), 0) << "Xvfb tells of no clipboard changes";

  own_with_xclip("there at the start", "UTF8_STRING");
  auto reads = std::make_shared<std::atomic<int>>(0);
  auto counted = std::make_unique<CountedReads>(std::move(clipboard_), reads);
  std::promise<pid_t> bridge_thread;
  auto done = std::async(std::launch::async, [&] {
    bridge_thread.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    clipboard_bridge_loop(std::move(ends.items), std::move(counted));
  });
  // However the test ends, the session ends first, so the thread is not waited for in vain.
  struct SessionEnd {
    core::session::ByteQueue::Sender& inbound;
    ~SessionEnd() { inbound.close(); }
  } const session_end{ends.inbound};
  core::session::ByteQueue::Sender& in_tx = ends.inbound;
  core::session::ByteQueue::Receiver& out_rx = ends.outbound;
  const pid_t thread = bridge_thread.get_future().get();
  auto sent = out_rx.receive_blocking(5s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(std::string(sent->begin(), sent->end()), text_envelope("there at the start"));

  // The start's look at the clipboard: its text and its image.
  (void)test_support::eventually([&] { return reads->load() >= 2; }, 5s);
  const long sleeps = voluntary_switches(thread);
  const int reads_at_start = reads->load();
  ASSERT_EQ(reads_at_start, 2);
  // Silence has no state to wait for: three of the polls the bridge made before pass by.
  std::this_thread::sleep_for(3 * kLocalPollInterval);
  EXPECT_EQ(reads->load(), reads_at_start) << "xclip ran while nothing changed";
  EXPECT_LE(voluntary_switches(thread) - sleeps, 1) << "woken while nothing happened";

  own_with_xclip("copied later", "UTF8_STRING");
  sent = out_rx.receive_blocking(5s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(std::string(sent->begin(), sent->end()), text_envelope("copied later"));

  const std::string envelope = text_envelope("from the workspace");
  ASSERT_TRUE(in_tx.try_send(std::vector<std::uint8_t>(envelope.begin(), envelope.end())));
  EXPECT_EQ(served_once_settled("UTF8_STRING", "from the workspace"), "from the workspace");

  in_tx.close();
  EXPECT_EQ(done.wait_for(5s), std::future_status::ready) << "the bridge outlived its session";
  EXPECT_FALSE(out_rx.try_receive().has_value()) << "its own write was sent back";
}

}  // namespace
}  // namespace hollesmirn::native
