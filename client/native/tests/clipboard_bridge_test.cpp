// The bridge's rounds against an in-memory desktop clipboard, the session's queues and an RFB
// session handle whose cut-text queues the test holds.

#include "native/clipboard/clipboard_bridge.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log_sink.hpp"
#include "core/util/base64.hpp"
#include "transfer_test_support.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using testing::ScopedVariable;
using testing::ScratchFolder;

// Behaves like a desktop clipboard: what is written is what the next read gives, and, when it
// announces changes, a write is announced as the X server would.
class MemoryClipboard final : public LocalClipboard {
 public:
  struct Contents {
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> png;
    std::vector<std::string> files;
    bool takes_images = true;
    int text_writes = 0;
    int image_writes = 0;
    bool announces = false;  // tells of its changes: read only after one
    bool announced = false;  // a change told and not yet taken
    int reads = 0;           // of text and images, each a helper program's run on X11
  };
  explicit MemoryClipboard(std::shared_ptr<Contents> contents) : contents_(std::move(contents)) {}

  Expected<std::string, std::string> read_text() override {
    ++contents_->reads;
    if (!contents_->text) return unexpected(std::string("no text"));
    return *contents_->text;
  }
  Expected<void, std::string> write_text(std::string text) override {
    contents_->text = std::move(text);
    contents_->png.reset();
    ++contents_->text_writes;
    contents_->announced = true;
    return {};
  }
  bool takes_images() const override { return contents_->takes_images; }
  Expected<std::vector<std::uint8_t>, std::string> read_png() override {
    ++contents_->reads;
    if (!contents_->png) return unexpected(std::string("no image"));
    return *contents_->png;
  }
  Expected<void, std::string> write_png(std::span<const std::uint8_t> png) override {
    contents_->png.emplace(png.begin(), png.end());
    contents_->text.reset();
    ++contents_->image_writes;
    contents_->announced = true;
    return {};
  }
  Expected<std::vector<std::string>, std::string> read_file_list() override {
    return contents_->files;
  }
  int change_descriptor() const override { return contents_->announces ? told_.descriptor() : -1; }
  bool take_change() override {
    return !contents_->announces || std::exchange(contents_->announced, false);
  }

 private:
  std::shared_ptr<Contents> contents_;
  core::platform::ThreadWake told_;  // a descriptor that stands for the window system's word
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

RgbaImage image_of(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::mt19937 noise(seed);
  for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(noise());
  return image;
}

std::vector<std::uint8_t> png_of(const RgbaImage& image) {
  std::vector<std::uint8_t> png;
  EXPECT_TRUE(encode_png(png, image).has_value());
  return png;
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void append_chunk(std::string& out, std::string_view type, std::string_view data) {
  append_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  out += body;
  append_u32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A black-and-white PNG of many pixels in a few kilobytes, its first pixel white when `mark`
// is set: what a workspace's screenshot of an empty screen looks like to the bridge.
std::string blank_png(std::uint32_t width, std::uint32_t height, bool mark = false) {
  const std::size_t row = 1 + (std::size_t{width} + 7) / 8;
  std::string raw(row * height, '\0');
  if (mark) raw[1] = static_cast<char>(0x80);
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                      reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9),
            Z_OK);
  packed.resize(packed_size);
  std::string header;
  append_u32(header, width);
  append_u32(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", packed);
  append_chunk(png, "IEND", "");
  return png;
}

std::string png_envelope(std::string_view png) {
  return R"({"kind":"png","bytes":")" + core::util::base64_encode(png) + "\"}";
}
std::string text_envelope(std::string_view text) {
  return R"({"kind":"text","bytes":")" + core::util::base64_encode(text) + "\"}";
}

// A 1×1 PNG with one opaque red pixel, as written by another program.
constexpr std::string_view kRedPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg"
    "==";

// PNG headers announcing more pixels than the bridge takes (RGBA, no pixel data after them):
// 16384 × 16384, a gigabyte decoded; and 8193 × 4096, just over the cap.
constexpr std::string_view kHugePngHeaders[] = {
    "iVBORw0KGgoAAAANSUhEUgAAQAAAAEAACAYAAACpyBCEAAAACElEQVR4nAMAAAAAAUgGidIAAAAASUVORK5CYII=",
    "iVBORw0KGgoAAAANSUhEUgAAIAEAABAACAYAAAA1CwQ1AAAACElEQVR4nAMAAAAAAUgGidIAAAAASUVORK5CYII=",
};

class ClipboardBridgeRounds : public ::testing::Test {
 protected:
  void start(bool copy_out, bool paste_in, bool with_paste_context = false) {
    auto [in_tx, in_rx] = core::session::ByteQueue::bounded(32);
    auto [out_tx, out_rx] = core::session::ByteQueue::bounded(32);
    auto [server_cut_tx, server_cut_rx] = core::rfb::CutTextQueue::bounded(8);
    auto [client_cut_tx, client_cut_rx] = core::rfb::CutTextQueue::bounded(8);
    inbound_ = std::move(in_tx);
    outbound_ = std::move(out_rx);
    server_cut_ = std::move(server_cut_tx);
    client_cut_ = std::move(client_cut_rx);
    rfb_ = std::make_shared<core::rfb::RfbSession>();
    rfb_->client_cut_tx = std::move(client_cut_tx);

    ClipboardBridgeItems items;
    if (copy_out) items.server_cut_rx = std::move(server_cut_rx);
    items.inbound = std::move(in_rx);
    items.outbound = std::move(out_tx);
    items.rfb = rfb_;
    items.paste_requested = paste_requested_;
    items.wake = wake_;
    items.clipboard_copy_out = copy_out;
    items.clipboard_paste_in = paste_in;
    if (with_paste_context) {
      auto [file_tx, file_rx] = core::session::ByteQueue::bounded(32);
      file_rx_ = std::move(file_rx);
      transfers_ = std::make_shared<TransferState>();
      items.file_paste_context = TransferContext{transfers_, std::move(file_tx), {}};
    }
    // The real encoder, counted.
    auto encode = [this](std::vector<std::uint8_t>& out, const RgbaImage& image) {
      ++encode_calls_;
      return encode_png(out, image);
    };
    bridge_.emplace(std::move(items), std::make_unique<MemoryClipboard>(local_), now_, encode);
  }

  bool round(std::chrono::milliseconds later = 150ms) {
    now_ += later;
    return bridge_->run_round(now_);
  }
  void receive(std::string_view envelope) { ASSERT_TRUE(inbound_.try_send(bytes(envelope))); }

  std::vector<std::string> sent() {
    std::vector<std::string> texts;
    while (auto item = outbound_.try_receive()) texts.push_back(text_of(*item));
    return texts;
  }
  std::vector<std::string> client_cut_texts() {
    std::vector<std::string> texts;
    while (auto item = client_cut_.try_receive()) texts.push_back(std::move(*item));
    return texts;
  }
  std::size_t encode_calls() const { return encode_calls_; }
  std::vector<std::string> breadcrumbs() {
    std::lock_guard lock(transfers_->mutex);
    return transfers_->breadcrumbs;
  }

  std::shared_ptr<MemoryClipboard::Contents> local_ = std::make_shared<MemoryClipboard::Contents>();
  core::broker::SharedFlag paste_requested_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<core::platform::ThreadWake> wake_ =
      std::make_shared<core::platform::ThreadWake>();
  ClipboardBridge::Clock::time_point now_ = ClipboardBridge::Clock::now();
  core::session::ByteQueue::Sender inbound_;
  core::session::ByteQueue::Receiver outbound_;
  core::rfb::CutTextQueue::Sender server_cut_;
  core::rfb::CutTextQueue::Receiver client_cut_;
  std::shared_ptr<core::rfb::RfbSession> rfb_;
  std::shared_ptr<TransferState> transfers_;
  core::session::ByteQueue::Receiver file_rx_;
  std::optional<ClipboardBridge> bridge_;
  std::size_t encode_calls_ = 0;
};

TEST_F(ClipboardBridgeRounds, WorkspaceTextIsAppliedOnceAndNotSentBack) {
  start(true, true);
  receive(R"({"kind":"text","bytes":"YWJj"})");  // abc
  ASSERT_TRUE(server_cut_.try_send("abc"));      // the same text by RFB too
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->text, "abc");
  EXPECT_EQ(local_->text_writes, 1);
  EXPECT_TRUE(sent().empty()) << "the poll found the text it had written";
  EXPECT_TRUE(client_cut_texts().empty());

  ASSERT_TRUE(server_cut_.try_send("h\xc3\xa9"));
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(local_->text, "h\xc3\xa9");
  EXPECT_EQ(local_->text_writes, 2);
  EXPECT_TRUE(sent().empty());

  // Of the cut texts waiting for a round, the latest replaces the others.
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(server_cut_.try_send(text));
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(local_->text, "three");
  EXPECT_EQ(local_->text_writes, 3);
}

TEST_F(ClipboardBridgeRounds, UnusableEnvelopesAreDropped) {
  log::CaptureSink capture;
  start(true, false);
  receive(R"({"kind":"format-list","clipboard_id":"x","sequence":1,"files":[]})");
  receive(R"({"kind":"text","bytes":"YWJ"})");   // not Base64
  receive(R"({"kind":"text","bytes":"/w=="})");  // not UTF-8
  receive(R"({"kind":"png","bytes":"YWJj"})");   // not an image
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->text_writes + local_->image_writes, 0);
  EXPECT_EQ(capture.with_message("clipboard: bad envelope").size(), 1U);
  EXPECT_EQ(capture.with_message("clipboard: png decode failed").size(), 1U);
  for (const auto& event : capture.events()) {
    EXPECT_TRUE(event.message.starts_with("clipboard: ")) << event.message;
  }
}

TEST_F(ClipboardBridgeRounds, WithoutCopyOutEnvelopesAreReadAndDiscarded) {
  start(false, true);
  for (int i = 0; i < 32; ++i) receive(R"({"kind":"text","bytes":"YWJj"})");
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->text_writes, 0);
  // Drained: the session core, which waits for room, is never held up.
  EXPECT_TRUE(inbound_.try_send(bytes("{}")).has_value());
}

TEST_F(ClipboardBridgeRounds, LocalTextGoesOutAsEnvelopeAndCutTextOncePerChange) {
  start(true, true);
  local_->text = "hello";
  EXPECT_TRUE(round(0ms));  // the first round polls at once
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"kind":"text","bytes":"aGVsbG8="})"});
  EXPECT_EQ(client_cut_texts(), std::vector<std::string>{"hello"});

  local_->text = "next";
  EXPECT_TRUE(round(700ms));
  EXPECT_TRUE(sent().empty()) << "polled again before 750 ms had passed";
  EXPECT_TRUE(round(50ms));
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"kind":"text","bytes":"bmV4dA=="})"});
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty()) << "unchanged text sent twice";

  local_->text = "";
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty());
}

// Where the window system tells of clipboard changes, nothing is read between them; the
// queues are served every round all the same.
TEST_F(ClipboardBridgeRounds, AClipboardThatTellsOfChangesIsReadOnlyAfterOne) {
  local_->announces = true;
  local_->text = "there at the start";
  start(true, true);
  EXPECT_TRUE(round(0ms));
  EXPECT_EQ(sent(), std::vector<std::string>{text_envelope("there at the start")});
  const int reads_at_start = local_->reads;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(round(1s));
  EXPECT_EQ(local_->reads, reads_at_start) << "read while nothing changed";

  receive(text_envelope("from the workspace"));
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->text, "from the workspace");
  EXPECT_TRUE(round());  // its own write, told as a change, is read and not sent back
  EXPECT_GT(local_->reads, reads_at_start);
  EXPECT_TRUE(sent().empty());

  // A copy told right after a read waits for the shortest time between reads.
  local_->text = "copied here";
  local_->announced = true;
  EXPECT_TRUE(round(150ms));
  EXPECT_TRUE(sent().empty()) << "read again within 750 ms";
  EXPECT_TRUE(round(600ms));
  EXPECT_EQ(sent(), std::vector<std::string>{text_envelope("copied here")});
  const int reads = local_->reads;
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(local_->reads, reads);
}

// With a wake for its queues and paste requests, a round is due of itself only for a read of
// the local clipboard or an image waiting for the decoding budget.
TEST_F(ClipboardBridgeRounds, TheNextRoundIsDueOnlyForTimedWork) {
  const std::optional<ClipboardBridge::Clock::duration> untimed;
  local_->announces = true;
  start(true, true);
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration::zero())
      << "the first look at the clipboard";
  EXPECT_TRUE(round(0ms));
  EXPECT_EQ(bridge_->time_to_next_round(now_), untimed);

  local_->announced = true;  // a copy 100 ms after the look: read 750 ms after it
  EXPECT_TRUE(round(100ms));
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration(650ms));

  EXPECT_TRUE(round(650ms));
  EXPECT_EQ(bridge_->time_to_next_round(now_), untimed);

  // An image at the cap right after another waits for the whole budget: 4 s.
  start(true, false);
  const std::string at_cap = blank_png(8192, 4096);
  receive(png_envelope(at_cap));
  EXPECT_TRUE(round(0ms));
  receive(png_envelope(at_cap));
  EXPECT_TRUE(round(0ms));
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration(4s));
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration(3s));
  EXPECT_TRUE(round(3s));
  EXPECT_EQ(local_->image_writes, 2);
  EXPECT_EQ(bridge_->time_to_next_round(now_), untimed);

  // A clipboard that tells nothing is read every 750 ms; without a wake the bridge looks at
  // its queues every 150 ms.
  local_ = std::make_shared<MemoryClipboard::Contents>();
  start(true, true);
  EXPECT_TRUE(round(0ms));
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration(750ms));
  EXPECT_TRUE(round(200ms));
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration(550ms));
  wake_ = nullptr;
  start(true, true);
  EXPECT_EQ(bridge_->time_to_next_round(now_), ClipboardBridge::Clock::duration(kBridgeRoundPause));
}

TEST_F(ClipboardBridgeRounds, LongTextIsCutForTheEnvelopeAtACharacterBoundary) {
  log::CaptureSink capture;
  start(false, true);
  // "é" takes bytes 1048575 and 1048576: the envelope must end before it.
  std::string text(1048575, 'a');
  text += "\xc3\xa9";
  text.resize(2097152, 'b');
  local_->text = text;
  EXPECT_TRUE(round(0ms));

  const auto out = sent();
  ASSERT_EQ(out.size(), 1U);
  const std::string prefix = R"({"kind":"text","bytes":")";
  ASSERT_TRUE(out[0].starts_with(prefix));
  const auto decoded =
      core::util::base64_decode(out[0].substr(prefix.size(), out[0].size() - prefix.size() - 2));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, std::string(1048575, 'a'));
  EXPECT_EQ(client_cut_texts(), std::vector<std::string>{text});
  const auto cut = capture.with_message("clipboard: truncating outbound text");
  ASSERT_EQ(cut.size(), 1U);
  EXPECT_EQ(*cut[0].field("len"), "2097152");
  EXPECT_EQ(*cut[0].field("cap"), "1048576");
}

TEST_F(ClipboardBridgeRounds, ImagesTravelAsPngBothWays) {
  start(true, true);
  const RgbaImage copied = image_of(3, 2, 1);
  local_->png = png_of(copied);
  EXPECT_TRUE(round(0ms));
  auto out = sent();
  ASSERT_EQ(out.size(), 1U);
  const std::string prefix = R"({"kind":"png","bytes":")";
  ASSERT_TRUE(out[0].starts_with(prefix));
  const auto png =
      core::util::base64_decode(out[0].substr(prefix.size(), out[0].size() - prefix.size() - 2));
  ASSERT_TRUE(png.has_value());
  const auto image = decode_png_rgba(bytes(*png));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->pixels, copied.pixels);
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty()) << "the same image sent twice";

  // The same pixels in another file (another program copied them again): not sent again.
  local_->png = png_of(copied);
  local_->png->push_back(0);
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty());

  // A workspace image goes onto the local clipboard as the file it came in; read back, it is
  // the workspace's own and not sent to it again.
  receive(std::string(R"({"kind":"png","bytes":")") + std::string(kRedPixelPng) + "\"}");
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(local_->image_writes, 1);
  ASSERT_TRUE(local_->png.has_value());
  EXPECT_EQ(text_of(*local_->png), *core::util::base64_decode(kRedPixelPng));
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty());

  local_->png = png_of(image_of(2, 2, 4));
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(sent().size(), 1U);
}

TEST_F(ClipboardBridgeRounds, WorkspaceImagesAnnouncingTooManyPixelsAreNotDecoded) {
  log::CaptureSink capture;
  start(true, false);
  for (const auto png : kHugePngHeaders) {
    receive(std::string(R"({"kind":"png","bytes":")") + std::string(png) + "\"}");
  }
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->image_writes, 0);
  EXPECT_TRUE(capture.with_message("clipboard: png decode failed").empty())
      << "refused by its header, before any decoding";
  const auto refused = capture.with_message("clipboard: dropping inbound image (over pixel cap)");
  ASSERT_EQ(refused.size(), 2U);
  EXPECT_EQ(*refused[0].field("width"), "16384");
  EXPECT_EQ(*refused[0].field("height"), "16384");
  EXPECT_EQ(*refused[1].field("width"), "8193");
  EXPECT_EQ(*refused[1].field("cap"), "33554432");
}

TEST_F(ClipboardBridgeRounds, WorkspaceImagesWaitForTheDecodingBudgetAndOnlyTheLatestWaits) {
  start(true, false);
  const std::string at_cap = blank_png(8192, 4096);  // 32 Mi pixels: the whole budget
  const std::string marked = blank_png(8192, 4096, true);
  const std::string half = blank_png(4096, 4096);
  receive(png_envelope(at_cap));
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->image_writes, 1);

  receive(png_envelope(marked));
  receive(png_envelope(half));  // the newer copy: the marked one never reaches the clipboard
  EXPECT_TRUE(round(1s));       // 8 Mi pixels back, 16 Mi wanted
  EXPECT_EQ(local_->image_writes, 1);
  EXPECT_TRUE(round(1s));
  EXPECT_EQ(local_->image_writes, 2);
  EXPECT_EQ(text_of(*local_->png), half);

  // Two images at the cap a second: one in four seconds reaches the clipboard, the last one
  // sent is the one that waits.
  for (int i = 0; i < 15; ++i) {
    receive(png_envelope(i % 2 == 0 ? at_cap : marked));
    EXPECT_TRUE(round(500ms));
  }
  EXPECT_EQ(local_->image_writes, 3);
  EXPECT_TRUE(round(4s));
  EXPECT_EQ(local_->image_writes, 4);
  EXPECT_EQ(text_of(*local_->png), at_cap);

  // A text copied after an image that waits is the newer copy.
  receive(png_envelope(marked));
  receive(text_envelope("copied after the image"));
  EXPECT_TRUE(round());
  EXPECT_TRUE(round(10s));
  EXPECT_EQ(local_->image_writes, 4);
  EXPECT_EQ(local_->text, "copied after the image");
}

TEST_F(ClipboardBridgeRounds, NoImageIsDecodedForAClipboardThatTakesNone) {
  log::CaptureSink capture;
  local_->takes_images = false;
  start(true, false);
  receive(png_envelope(blank_png(8192, 4096)));
  receive(R"({"kind":"png","bytes":"YWJj"})");
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->image_writes, 0);
  EXPECT_TRUE(capture.with_message("clipboard: png decode failed").empty());
  const auto refused = capture.with_message("clipboard: set_image failed");
  ASSERT_EQ(refused.size(), 2U);
  EXPECT_EQ(*refused[0].field("error"), "\"the local clipboard takes no images\"");
}

TEST_F(ClipboardBridgeRounds, AnImageThatDoesNotDecodeWholeIsNotWritten) {
  log::CaptureSink capture;
  start(true, false);
  std::string cut = blank_png(64, 64, true);
  cut.resize(cut.size() - 20);  // the header is whole, the pixel data is not
  receive(png_envelope(cut));
  EXPECT_TRUE(round());
  EXPECT_EQ(local_->image_writes, 0);
  EXPECT_EQ(capture.with_message("clipboard: png decode failed").size(), 1U);
}

// The workspace's RFB server gives every text it is sent, or copies, again as cut text, each
// character above U+00FF as "?": that copy never replaces the text an envelope carried whole.
TEST_F(ClipboardBridgeRounds, ALatin1CopyNeverReplacesTheWholeText) {
  enum class From { Envelope, ServerCutText, LocalCopy };
  struct Step {
    From from;
    std::string text;
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
    std::string local_text;
    std::vector<std::string> client_cut_texts;
  };
  const std::string whole = "Grüße €, Ελληνικά, 日本語";
  const std::string copy = "Grüße ?, ????????, ???";
  const std::vector<Case> cases = {
      {"its envelope, then the cut text",
       {{From::Envelope, whole}, {From::ServerCutText, copy}},
       whole,
       {}},
      {"the cut text, then its envelope",
       {{From::ServerCutText, copy}, {From::Envelope, whole}},
       whole,
       {}},
      {"line ends as the server gives them",
       {{From::Envelope, "a\r\nb €\rc"}, {From::ServerCutText, "a\nb ?\nc"}},
       "a\r\nb €\rc",
       {}},
      {"another text by cut text",
       {{From::Envelope, whole}, {From::ServerCutText, "two"}},
       "two",
       {}},
      {"a local copy Latin-1 cannot carry goes by envelope only",
       {{From::LocalCopy, "日本 €"}, {From::ServerCutText, "?? ?"}},
       "日本 €",
       {}},
      {"a Latin-1 local copy also goes as cut text",
       {{From::LocalCopy, "Grüße"}, {From::ServerCutText, "Grüße"}},
       "Grüße",
       {"Grüße"}},
  };
  for (const auto& c : cases) {
    local_ = std::make_shared<MemoryClipboard::Contents>();
    start(true, true);
    std::size_t local_copies = 0;
    for (const auto& step : c.steps) {
      switch (step.from) {
        case From::Envelope:
          receive(text_envelope(step.text));
          break;
        case From::ServerCutText:
          ASSERT_TRUE(server_cut_.try_send(step.text));
          break;
        case From::LocalCopy:
          local_->text = step.text;
          ++local_copies;
          break;
      }
      EXPECT_TRUE(round(1s));  // a poll in every round: nothing is echoed back
    }
    EXPECT_EQ(local_->text, c.local_text) << c.label;
    EXPECT_EQ(sent().size(), local_copies) << c.label;
    EXPECT_EQ(client_cut_texts(), c.client_cut_texts) << c.label;
  }
}

TEST_F(ClipboardBridgeRounds, AnImageOverTheCapIsDroppedAtEveryPoll) {
  log::CaptureSink capture;
  start(false, true);
  local_->png = png_of(image_of(600, 600, 2));  // noise: its PNG is about 1.4 MiB
  EXPECT_TRUE(round(0ms));
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty());
  const auto dropped = capture.with_message("clipboard: dropping outbound image (over cap)");
  ASSERT_EQ(dropped.size(), 3U);
  EXPECT_GT(std::stoull(*dropped[0].field("len")), kClipboardPayloadCap);
  EXPECT_EQ(*dropped[2].field("len"), *dropped[0].field("len"));
  EXPECT_EQ(encode_calls(), 1U) << "the refused image is remembered, not encoded again";

  // Another image over the cap is encoded, and refused, once.
  local_->png = png_of(image_of(600, 600, 3));
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(round(1s));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(capture.with_message("clipboard: dropping outbound image (over cap)").size(), 5U);
  EXPECT_EQ(encode_calls(), 2U);
}

TEST_F(ClipboardBridgeRounds, PasteRequestsOfferTheCopiedFiles) {
  ScratchFolder empty_path;
  const ScopedVariable no_xclip("PATH", empty_path.path().c_str());
  start(false, true, true);

  local_->files = {"/nonexistent/copied.txt"};
  paste_requested_->store(true);
  EXPECT_TRUE(round());
  EXPECT_FALSE(paste_requested_->load());
  EXPECT_EQ(breadcrumbs(),
            std::vector<std::string>{"clipboard-file: REJECT clipboard file entry is missing or "
                                     "unreadable (1 entry)"});

  local_->files.clear();
  paste_requested_->store(true);
  EXPECT_TRUE(round());
  EXPECT_EQ(breadcrumbs().back(), "clipboard-file: paste requested, no files on clipboard");
  EXPECT_TRUE(round());
  EXPECT_EQ(breadcrumbs().size(), 2U) << "one request served once";
}

// The workspace's text on the local clipboard is never taken as files, even from an owner
// that answers a copied-file list for it; once another program has copied, it counts again.
TEST_F(ClipboardBridgeRounds, TheWorkspacesTextIsNeverACopiedFileList) {
  ScratchFolder folder;
  const ScopedVariable no_xclip("PATH", folder.path().c_str());
  const std::string secret = (folder.path() / "id_rsa").string();
  start(true, true, true);
  receive(R"({"kind":"text","bytes":")" + core::util::base64_encode("copy\nfile://" + secret) +
          "\"}");
  EXPECT_TRUE(round());
  ASSERT_EQ(local_->text, "copy\nfile://" + secret);

  local_->files = {secret};
  paste_requested_->store(true);
  EXPECT_TRUE(round());
  EXPECT_EQ(breadcrumbs(),
            std::vector<std::string>{"clipboard-file: paste requested, no files on clipboard"});
  EXPECT_FALSE(file_rx_.try_receive().has_value()) << "nothing offered";

  local_->text = "copied in a file manager";
  paste_requested_->store(true);
  EXPECT_TRUE(round());
  EXPECT_EQ(breadcrumbs().back(),
            "clipboard-file: REJECT clipboard file entry is missing or unreadable (1 entry)");
}

TEST_F(ClipboardBridgeRounds, TheBridgeEndsWithTheSessionsChannel) {
  start(true, true);
  EXPECT_TRUE(round());
  receive(R"({"kind":"text","bytes":"YWJj"})");
  inbound_.close();
  EXPECT_FALSE(round());
  EXPECT_EQ(local_->text, "abc") << "what was queued before the end is still applied";
}

TEST(ClipboardBridgeStart, WithoutADesktopClipboardTheThreadEndsAtOnceWithAWarning) {
  const testing::ScopedVariable no_x11("DISPLAY", nullptr);
  const testing::ScopedVariable no_wayland("WAYLAND_DISPLAY", nullptr);
  log::CaptureSink capture;
  auto [in_tx, in_rx] = core::session::ByteQueue::bounded(32);
  ClipboardBridgeItems items;
  items.inbound = std::move(in_rx);
  items.clipboard_paste_in = true;
  clipboard_bridge_worker(std::move(items));  // returns although the channel is open

  const auto warned = capture.with_message("clipboard: desktop clipboard failed to initialise");
  ASSERT_EQ(warned.size(), 1U);
  EXPECT_EQ(warned[0].level, log::Level::Warn);
  EXPECT_NE(warned[0].field("error"), nullptr);
  EXPECT_FALSE(in_tx.try_send({}).has_value()) << "the inbound queue lost its reader";
}

}  // namespace
}  // namespace hollesmirn::native
