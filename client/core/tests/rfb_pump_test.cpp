/*
 * Tests the session's pump and input writer once the handshake is done. PumpFixture starts a
 * session over a scripted peer with a chosen in-flight cap, waits until every initial request is
 * out, and discards those bytes. Each test then sends server messages and reads the client's
 * replies in order with take. The tests check that each finished update is answered by exactly one
 * incremental request, and that Raw, ZRLE, cursor and DesktopSize rectangles either reach the
 * framebuffer or are skipped. They also check that a bad message ends the pump with a single log
 * line and closes the stream, and that input events, cut text and the end of input are written as
 * client messages in order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/log/log_sink.hpp"
#include "core/rfb/rfb_session_start.hpp"
#include "rfb_test_peer.hpp"

namespace hollesmirn::core::rfb {
namespace {

using rfb_test::append;
using rfb_test::Bytes;
using rfb_test::put16;
using rfb_test::put32;
using rfb_test::update_request;
using Result = Expected<std::shared_ptr<RfbSession>, RfbError>;

// No time limit is passed, so start_rfb_session uses its own default.
asio::awaitable<void> start(std::shared_ptr<rfb_test::Socket> stream, std::optional<Result>* out) {
  out->emplace(co_await start_rfb_session(std::move(stream)));
}

// A running session over a scripted server; the initial requests are already consumed.
struct PumpFixture {
  rfb_test::Peer peer;
  std::shared_ptr<RfbSession> session;

  explicit PumpFixture(std::uint16_t w = 64, std::uint16_t h = 32, const char* cap = nullptr) {
    // The variable must be set before the handshake starts, because the session's cap follows it.
    // It is cleared right after so later fixtures and tests see none.
    if (cap) {
      setenv("HOLLESMIRN_RFB_MAX_INFLIGHT", cap, 1);
    } else {
      unsetenv("HOLLESMIRN_RFB_MAX_INFLIGHT");
    }
    std::optional<Result> result;
    peer.send(rfb_test::server_greeting(w, h));
    asio::co_spawn(peer.io, start(peer.client, &result), asio::detached);
    peer.run_until([&] { return result.has_value(); });
    unsetenv("HOLLESMIRN_RFB_MAX_INFLIGHT");
    // This throws because gtest's fatal assertions cannot be used inside a constructor.
    if (!result || !*result) throw std::runtime_error("handshake failed");
    session = **result;
    // The handshake reply plus one 10-byte FramebufferUpdateRequest per in-flight slot. With a cap
    // of 2, that is the reply and 20 more bytes.
    const std::size_t initial =
        rfb_test::client_handshake_reply().size() + 10 * session->stats->inflight_cap;
    // Also waiting for in_flight to reach the cap means the pump is idle when the test begins, so
    // later requests can only answer the test's own updates.
    peer.run_until([&] {
      return peer.received.size() >= initial &&
             session->stats->in_flight == session->stats->inflight_cap;
    });
    // Dropping these bytes lets take see only what the client writes after setup.
    peer.received.erase(peer.received.begin(), peer.received.begin() + static_cast<long>(initial));
  }

  // Waits until the client wrote `n` bytes, returns and forgets them.
  Bytes take(std::size_t n) {
    // Runs the io context until at least n bytes have arrived, then hands back exactly n of them
    // and keeps the rest for the next take.
    peer.run_until([&] { return peer.received.size() >= n; });
    Bytes out(peer.received.begin(), peer.received.begin() + static_cast<long>(n));
    peer.received.erase(peer.received.begin(), peer.received.begin() + static_cast<long>(n));
    return out;
  }
};

Bytes update_header(std::uint16_t rects) {
  // Message type 0 (FramebufferUpdate) and a padding byte, then the 16-bit rectangle count.
  Bytes out{0, 0};
  put16(out, rects);
  return out;
}

void rect_header(Bytes& out, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                 std::int32_t encoding) {
  put16(out, x);
  put16(out, y);
  put16(out, w);
  put16(out, h);
  // The signed encoding is cast to its two's-complement bits, so -223 goes on the wire as
  // 0xFFFFFF21.
  put32(out, static_cast<std::uint32_t>(encoding));
}

Bytes zlib_compress(const Bytes& raw) {
  // compressBound gives the worst-case size; the buffer is shrunk afterwards to what compress
  // wrote.
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  compress(out.data(), &size, raw.data(), raw.size());
  out.resize(size);
  return out;
}

TEST(RfbPump, KeepsTheConfiguredNumberOfRequestsInFlight) {
  for (const char* cap : {"1", "2", "8"}) {
    PumpFixture f(64, 32, cap);
    // For each cap, every update is answered with exactly one request, so in_flight stays at the
    // cap. Twenty quiet milliseconds show that no extra request goes out.
    const std::uint64_t expected_cap = std::strtoul(cap, nullptr, 10);
    EXPECT_EQ(f.session->stats->in_flight, expected_cap);
    for (int i = 0; i < 3; ++i) {
      f.peer.send(update_header(0));  // zero rectangles still count as a frame
      EXPECT_EQ(f.take(10), update_request(true, 64, 32)) << cap;
    }
    EXPECT_EQ(f.session->stats->frames, 3u);
    EXPECT_EQ(f.session->stats->in_flight, expected_cap);
    f.peer.run_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(f.peer.received.empty()) << cap;
  }
}

TEST(RfbPump, RawAndZrleRectanglesReachTheFramebuffer) {
  PumpFixture f(64, 32);
  Bytes msg = update_header(2);
  rect_header(msg, 1, 2, 2, 1, 0);
  // A 2x1 Raw rectangle takes four bytes per pixel, so eight bytes in all.
  append(msg, {0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03, 0x04});
  // One solid 4x4 ZRLE tile of blue 0x10, green 0x20, red 0x30.
  const Bytes compressed = zlib_compress(Bytes{1, 0x10, 0x20, 0x30});
  // Encoding 16 is ZRLE. The 4x4 tile at 10,10 covers 13,13 as its last pixel. The 32-bit length
  // of the zlib data comes before the data.
  rect_header(msg, 10, 10, 4, 4, 16);
  put32(msg, static_cast<std::uint32_t>(compressed.size()));
  append(msg, compressed);
  f.peer.send(msg);
  // The request that answers the update is only written after the update is applied, so taking it
  // means the pixels are in place.
  f.take(10);

  std::lock_guard lock(f.session->framebuffer->mutex);
  const Framebuffer& fb = f.session->framebuffer->framebuffer;
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    // Pixels are row-major at four bytes each. For example, pixel 1,2 on the 64-wide buffer starts
    // at (2*64+1)*4 = 516.
    const std::size_t at = (std::size_t{y} * fb.width + x) * 4;
    return Bytes(fb.pixels.begin() + static_cast<long>(at),
                 fb.pixels.begin() + static_cast<long>(at + 4));
  };
  // The wire's order kept, the fourth byte opaque.
  EXPECT_EQ(pixel(1, 2), (Bytes{0x11, 0x22, 0x33, 0xFF}));
  EXPECT_EQ(pixel(2, 2), (Bytes{0x01, 0x02, 0x03, 0xFF}));
  EXPECT_EQ(pixel(13, 13), (Bytes{0x10, 0x20, 0x30, 0xFF}));
  EXPECT_EQ(f.session->stats->frames, 1u);
}

TEST(RfbPump, AFailedUpdateShowsNoneOfItsPixels) {
  PumpFixture f(64, 32);
  {
    std::lock_guard lock(f.session->framebuffer->mutex);
    // Clearing dirty first lets the later check show that the failed update marked nothing.
    clear_dirty(f.session->framebuffer->framebuffer);
  }
  // A good Raw rectangle, then a ZRLE rectangle whose tile is a reserved subencoding.
  Bytes msg = update_header(2);
  rect_header(msg, 0, 0, 2, 1, 0);
  append(msg, {0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03, 0x04});
  // Subencoding 17 fails the second rectangle, and the good Raw rectangle before it must not be
  // painted either.
  const Bytes compressed = zlib_compress(Bytes{17});
  rect_header(msg, 4, 4, 1, 1, 16);
  put32(msg, static_cast<std::uint32_t>(compressed.size()));
  append(msg, compressed);
  f.peer.send(msg);
  ASSERT_TRUE(f.peer.run_until([&] { return f.peer.client_closed; }));

  std::lock_guard lock(f.session->framebuffer->mutex);
  const Framebuffer& fb = f.session->framebuffer->framebuffer;
  EXPECT_FALSE(fb.dirty);
  EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(f.session->stats->frames, 0u);
}

TEST(RfbPump, DesktopSizeResizesAndAsksForAFullUpdateFirst) {
  PumpFixture f(64, 32);
  Bytes msg = update_header(2);
  // The cursor's payload is 10*3*4 = 120 pixel bytes plus a mask of 3 rows of 2 bytes (ten bits
  // rounded up), 126 in all.
  rect_header(msg, 0, 0, 10, 3, -239);  // a cursor: 120 + 6 bytes, skipped
  append(msg, Bytes(126, 0xAB));
  rect_header(msg, 0, 0, 100, 50, -223);
  f.peer.send(msg);
  // After a resize the next request is non-incremental at the new size. An update that only
  // resizes is not counted as a frame.
  EXPECT_EQ(f.take(10), update_request(false, 100, 50));
  {
    std::lock_guard lock(f.session->framebuffer->mutex);
    EXPECT_EQ(f.session->framebuffer->framebuffer.width, 100u);
    EXPECT_EQ(f.session->framebuffer->framebuffer.height, 50u);
  }
  EXPECT_EQ(f.session->stats->frames, 0u);
  f.peer.send(update_header(0));
  EXPECT_EQ(f.take(10), update_request(true, 100, 50));
}

TEST(RfbPump, CursorsLargerThanTheFramebufferAreSkipped) {
  PumpFixture f(64, 32);
  // HiDPI cursors: 300x300 (360000 + 38 x 300 bytes) and 2x2000, around a Raw pixel.
  Bytes msg = update_header(3);
  rect_header(msg, 150, 150, 300, 300, -239);
  // 300*300*4 = 360000 pixel bytes plus 300 mask rows of 38 bytes each (300 bits rounded up). The
  // 2x2000 cursor below has 16000 pixel bytes plus 2000 one-byte rows.
  append(msg, Bytes(300 * 300 * 4 + 38 * 300, 0xAB));
  rect_header(msg, 1, 1, 1, 1, 0);
  append(msg, {0x11, 0x22, 0x33, 0x44});
  rect_header(msg, 0, 0, 2, 2000, -239);
  append(msg, Bytes(2 * 2000 * 4 + 2000, 0xCD));
  // More than a socket buffer: written while the client reads.
  asio::async_write(f.peer.server, asio::buffer(msg), [](asio::error_code, std::size_t) {});
  EXPECT_EQ(f.take(10), update_request(true, 64, 32));
  EXPECT_EQ(f.session->stats->frames, 1u);
  std::lock_guard lock(f.session->framebuffer->mutex);
  const Framebuffer& fb = f.session->framebuffer->framebuffer;
  // Pixel 1,1 starts at (64+1)*4 = 260.
  const auto at = static_cast<long>((fb.width + 1) * 4);
  EXPECT_EQ(Bytes(fb.pixels.begin() + at, fb.pixels.begin() + at + 4),
            (Bytes{0x11, 0x22, 0x33, 0xFF}));
}

// The window's wake: every painted update and every resize tells the hook before the next
// request goes out; a second hook does not replace the first.
TEST(RfbPump, UpdatesAndResizesCallTheChangeHook) {
  PumpFixture f(64, 32);
  auto calls = std::make_shared<std::atomic<int>>(0);
  watch_framebuffer(*f.session->framebuffer, [calls] { ++*calls; });
  // After one update the count is 1. It would be 100 if the second hook replaced the first, and
  // 101 if both ran.
  watch_framebuffer(*f.session->framebuffer, [calls] { *calls += 100; });
  Bytes msg = update_header(1);
  rect_header(msg, 1, 2, 1, 1, 0);
  append(msg, {0x11, 0x22, 0x33, 0x44});
  f.peer.send(msg);
  f.take(10);
  EXPECT_EQ(*calls, 1);
  Bytes resize = update_header(1);
  rect_header(resize, 0, 0, 100, 50, -223);
  f.peer.send(resize);
  EXPECT_EQ(f.take(10), update_request(false, 100, 50));
  EXPECT_EQ(*calls, 2);
}

TEST(RfbPump, ServerCutTextArrivesAsUtf8) {
  PumpFixture f;
  // ServerCutText is type 3 and three padding bytes, then a 32-bit length and the text. The byte
  // 0xE9 arrives as UTF-8 C3 A9.
  Bytes msg{3, 0, 0, 0};
  put32(msg, 3);
  append(msg, {'a', 0xE9, 'b'});
  msg.push_back(2);  // a Bell in between changes nothing
  f.peer.send(msg);
  auto rx = f.session->take_server_cut_rx();
  ASSERT_TRUE(rx);
  // The receiver can be taken only once; a second take returns nothing.
  EXPECT_FALSE(f.session->take_server_cut_rx());
  Expected<std::string, platform::ReceiveError> text = unexpected(platform::ReceiveError::Empty);
  // Each poll stores try_receive's result, so the loop stops once the result holds text.
  f.peer.run_until([&] { return bool(text = rx->try_receive()); });
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "a\xC3\xA9"
            "b");
}

TEST(RfbPump, ServerCutTextOfExactly16MiBIsAccepted) {
  PumpFixture f;
  auto rx = f.session->take_server_cut_rx();
  Bytes msg{3, 0, 0, 0};
  // Exactly 16 MiB is accepted; one byte more fails, as the cut cap case shows.
  put32(msg, 16 * 1024 * 1024);
  msg.resize(msg.size() + 16 * 1024 * 1024, 'a');
  bool sent = false;
  asio::async_write(f.peer.server, asio::buffer(msg),
                    [&](asio::error_code, std::size_t) { sent = true; });
  Expected<std::string, platform::ReceiveError> text = unexpected(platform::ReceiveError::Empty);
  // Waits for the whole write to finish as well as for the text, allowing 20 seconds for the large
  // payload.
  f.peer.run_until([&] { return sent && bool(text = rx->try_receive()); },
                   std::chrono::seconds(20));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 16u * 1024 * 1024);
}

struct PumpFailure {
  const char* label;
  Bytes server_bytes;
  std::string error;
};

std::vector<PumpFailure> pump_failures() {
  std::vector<PumpFailure> cases;
  cases.push_back({"unknown type", Bytes{7}, "protocol: unknown server message type 7"});
  Bytes encoding = update_header(1);
  rect_header(encoding, 0, 0, 1, 1, 5);
  cases.push_back({"encoding", encoding, "unsupported encoding: 5"});
  Bytes outside = update_header(1);
  // The rectangle spans x 60 to 68, past the 64-wide framebuffer.
  rect_header(outside, 60, 0, 8, 1, 0);
  cases.push_back(
      {"outside", outside, "protocol: rectangle 8x1 at 60,0 outside 64x32 framebuffer"});
  Bytes huge = update_header(1);
  // 65535*1025 = 67174375 pixels is over 67108864, whereas 1024 rows (67107840) would fit.
  rect_header(huge, 0, 0, 65535, 1025, -223);  // one row of 65535 over 64 Mpixel
  cases.push_back(
      {"desktop cap", huge, "protocol: framebuffer 65535x1025 exceeds the 67108864-pixel cap"});
  Bytes zrle = update_header(1);
  rect_header(zrle, 0, 0, 1, 1, 16);
  put32(zrle, 32 * 1024 * 1024 + 1);
  cases.push_back({"zrle cap", zrle, "protocol: ZRLE payload length 33554433 exceeds 32 MiB cap"});
  Bytes cursor = update_header(1);
  // The cursor is 3000*3000*4 = 36000000 pixel bytes plus 3000 mask rows of 375 bytes, which makes
  // 37125000, more than 33554432.
  rect_header(cursor, 0, 0, 3000, 3000, -239);
  cases.push_back(
      {"cursor cap", cursor, "protocol: cursor 3000x3000 of 37125000 bytes exceeds 32 MiB cap"});
  Bytes cut{3, 0, 0, 0};
  put32(cut, 16 * 1024 * 1024 + 1);
  cases.push_back({"cut cap", cut, "protocol: ServerCutText length 16777217 exceeds 16 MiB cap"});
  Bytes corrupt = update_header(1);
  rect_header(corrupt, 0, 0, 1, 1, 16);
  put32(corrupt, 4);
  append(corrupt, {0xFF, 0xFF, 0xFF, 0xFF});
  // Four bytes that are not a zlib stream. The error text comes from zlib, so the test only looks
  // for "zrle inflate".
  cases.push_back({"zrle corrupt", corrupt, ""});
  // An update header cut after its type and padding.
  cases.push_back({"end", Bytes{0, 0}, "I/O: unexpected end of file"});
  return cases;
}

TEST(RfbPump, AFailureIsLoggedOnceAndClosesThePipe) {
  for (const auto& c : pump_failures()) {
    log::CaptureSink capture;
    PumpFixture f;
    f.peer.send(c.server_bytes);
    // For I/O cases the client must see end of file, so the server stops sending. The other cases
    // fail on the bytes alone.
    if (c.error.rfind("I/O", 0) == 0) f.peer.server.shutdown(asio::socket_base::shutdown_send);
    ASSERT_TRUE(f.peer.run_until([&] { return f.peer.client_closed; })) << c.label;
    const auto exits = capture.with_message("RFB pump exited");
    ASSERT_EQ(exits.size(), 1u) << c.label;
    EXPECT_EQ(exits[0].target, "hollesmirn_client_core::rfb_session");
    // The pipe's end is every session's end: only a failure of the stream is a warning.
    EXPECT_EQ(exits[0].level,
              std::string_view(c.label) == "end" ? log::Level::Info : log::Level::Warn)
        << c.label;
    const std::string* error = exits[0].field("error");
    ASSERT_NE(error, nullptr);
    if (c.error.empty()) {
      EXPECT_NE(error->find("zrle inflate"), std::string::npos) << *error;
    } else {
      // The error field is logged in quotes.
      EXPECT_EQ(*error, "\"" + c.error + "\"") << c.label;
    }
  }
}

TEST(RfbInputWriter, WritesEachEventAsItsClientMessage) {
  PumpFixture f;
  auto& tx = f.session->input_tx;
  ASSERT_TRUE(tx.try_send(RfbInputEvent{RfbPointer{1, 2, 1}}));
  ASSERT_TRUE(tx.try_send(RfbInputEvent{RfbKey{0xFF0D, true}}));
  // PointerEvent is type 5, a button-mask byte, then 16-bit x and y. KeyEvent is type 4, a down
  // flag, two padding bytes and the 32-bit keysym 0xFF0D.
  EXPECT_EQ(f.take(6), (Bytes{5, 1, 0, 1, 0, 2}));
  EXPECT_EQ(f.take(8), (Bytes{4, 1, 0, 0, 0, 0, 0xFF, 0x0D}));

  send_client_cut_text(*f.session,
                       "a\xE2\x82\xAC"
                       "b\xFF");
  // ClientCutText is type 6, three padding bytes and a 32-bit length. Both the euro sign and the
  // invalid byte 0xFF become '?', so the four characters are a?b?.
  EXPECT_EQ(f.take(12), (Bytes{6, 0, 0, 0, 0, 0, 0, 4, 'a', '?', 'b', '?'}));

  ASSERT_TRUE(tx.try_send(RfbInputEvent{RfbSetDesktopSize{{}, 800, 600}}));
  // Type 251 with width 800 (0x0320) and height 600 (0x0258). An empty screen list goes out as one
  // screen, id 0 at 0,0, sized 800x600, with flags 0.
  EXPECT_EQ(f.take(24), (Bytes{251, 0, 0x03, 0x20, 0x02, 0x58, 1,    0,    0, 0, 0, 0,
                               0,   0, 0,    0,    0x03, 0x20, 0x02, 0x58, 0, 0, 0, 0}));
  RfbSetDesktopSize two{{{7, 0, 0, 0, 10, 20}, {8, 0, 10, 0, 30, 40}}, 40, 20};
  ASSERT_TRUE(tx.try_send(RfbInputEvent{two}));
  const Bytes two_bytes = f.take(40);
  EXPECT_EQ(two_bytes[6], 2);
  // Two screens make 8 header bytes plus 2*16, so 40. Byte 6 is the screen count, and the second
  // screen starts at byte 24: id 8, x 10, y 0, 30x40, flags 0.
  EXPECT_EQ(Bytes(two_bytes.begin() + 24, two_bytes.end()),
            (Bytes{0, 0, 0, 8, 0, 10, 0, 0, 0, 30, 0, 40, 0, 0, 0, 0}));
}

TEST(RfbInputWriter, TooManyScreensAreDroppedAndInputKeepsFlowing) {
  log::CaptureSink capture;
  PumpFixture f;
  // 256 screens do not fit the count byte. The event is dropped with one log line, and the key
  // after it is still written, with its down flag 0.
  RfbSetDesktopSize many{std::vector<DesktopScreen>(256), 100, 100};
  ASSERT_TRUE(f.session->input_tx.try_send(RfbInputEvent{many}));
  ASSERT_TRUE(f.session->input_tx.try_send(RfbInputEvent{RfbKey{0x61, false}}));
  EXPECT_EQ(f.take(8), (Bytes{4, 0, 0, 0, 0, 0, 0, 0x61}));
  const auto dropped = capture.with_message("SetDesktopSize dropped");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(*dropped[0].field("error"), "\"protocol: invalid SetDesktopSize screen count: 256\"");
}

// The end of the input: every event queued before it is written, then the client's side of
// the stream ends (what the session core's uplink takes as its end); nothing after it is
// written, and the pump's next request meets the end too, which it logs as the normal end.
TEST(RfbInputWriter, TheEndOfTheInputComesAfterEveryEventBeforeIt) {
  log::CaptureSink capture;
  PumpFixture f;
  auto& tx = f.session->input_tx;
  for (const std::uint32_t keysym : {0x61u, 0x62u, 0x63u}) {
    ASSERT_TRUE(tx.try_send(RfbInputEvent{RfbKey{keysym, true}}));
  }
  ASSERT_TRUE(tx.try_send(RfbInputEvent{RfbInputEnd{}}));
  (void)tx.try_send(RfbInputEvent{RfbKey{0x64, true}});
  ASSERT_TRUE(f.peer.run_until([&] { return f.peer.client_closed; })) << "the stream never ended";
  // Only the three keys queued before the end are written; the key queued after it never is.
  EXPECT_EQ(f.peer.received, (Bytes{4, 1, 0, 0,    0, 0, 0, 0x61, 4, 1, 0, 0,
                                    0, 0, 0, 0x62, 4, 1, 0, 0,    0, 0, 0, 0x63}));

  // The pump answers this update with a request on the closed stream, which ends it with end of
  // file logged at Info.
  f.peer.send(update_header(0));
  ASSERT_TRUE(f.peer.run_until([&] { return f.session->pump_done.is_set(); }));
  const auto exits = capture.with_message("RFB pump exited");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].level, log::Level::Info);
  EXPECT_EQ(*exits[0].field("error"), "\"I/O: unexpected end of file\"");
}

}  // namespace
}  // namespace hollesmirn::core::rfb
