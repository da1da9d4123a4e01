/*
 * Tests start_rfb_session against a scripted server. Each test queues the server's bytes, spawns
 * the coroutine on the peer's io context and runs that context until a result appears. It then
 * checks the session's fields, the exact bytes the client wrote, or the display text of each
 * failure. SetUp clears HOLLESMIRN_RFB_MAX_INFLIGHT, so the default of two requests in flight
 * holds. The last test covers how that variable is parsed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/rfb/max_inflight.hpp"
#include "core/rfb/rfb_session_start.hpp"
#include "rfb_test_peer.hpp"

namespace hollesmirn::core::rfb {
namespace {

using rfb_test::Bytes;
using rfb_test::Peer;
using Result = Expected<std::shared_ptr<RfbSession>, RfbError>;

// The result goes into *out, which the caller polls to learn that the handshake ended, so *out
// must outlive the coroutine.
asio::awaitable<void> start(std::shared_ptr<rfb_test::Socket> stream, std::optional<Result>* out,
                            std::chrono::milliseconds limit) {
  out->emplace(co_await start_rfb_session(std::move(stream), limit));
}

// The server's bytes are queued before the coroutine starts. If run_until gives up before the
// coroutine finishes, this returns nullopt.
std::optional<Result> handshake(Peer& peer, const Bytes& server_bytes,
                                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::optional<Result> result;
  peer.send(server_bytes);
  asio::co_spawn(peer.io, start(peer.client, &result, limit), asio::detached);
  peer.run_until([&] { return result.has_value(); });
  return result;
}

class RfbHandshake : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("HOLLESMIRN_RFB_MAX_INFLIGHT"); }
};

TEST_F(RfbHandshake, WritesTheExactClientBytesAndStartsThePump) {
  Peer peer;
  auto result = handshake(peer, rfb_test::server_greeting(640, 480, "my desk"));
  ASSERT_TRUE(result && *result) << (result ? (*result).error().display() : "no result");
  const RfbSession& session = ***result;
  EXPECT_EQ(session.name, "my desk");
  EXPECT_EQ(session.width, 640);
  EXPECT_EQ(session.height, 480);
  EXPECT_EQ(session.stats->inflight_cap, 2u);
  EXPECT_EQ(session.framebuffer->framebuffer.width, 640u);
  EXPECT_EQ(session.pixel_format.red_shift, 16);

  Bytes expected = rfb_test::client_handshake_reply();
  // The pump first asks for the whole 640x480 screen non-incrementally, then sends one incremental
  // request: two requests, matching the default cap of two in flight.
  rfb_test::append(expected, rfb_test::update_request(false, 640, 480));
  rfb_test::append(expected, rfb_test::update_request(true, 640, 480));
  ASSERT_TRUE(peer.run_until([&] { return peer.received.size() >= expected.size(); }));
  EXPECT_EQ(peer.received, expected);
}

TEST_F(RfbHandshake, AcceptsAnOlderMinorVersionAndPicksNoneAmongTypes) {
  Peer peer;
  Bytes greeting = rfb_test::bytes("RFB 003.003\n");
  rfb_test::append(greeting, {2, 2, 1});  // VNC authentication, None
  const Bytes rest = rfb_test::server_greeting(8, 8);
  // Offset 14 skips server_greeting's 12-byte banner and its two-byte type list (laid out as in
  // server_init_prefix), keeping the security result and ServerInit that follow.
  greeting.insert(greeting.end(), rest.begin() + 14, rest.end());
  auto result = handshake(peer, greeting);
  ASSERT_TRUE(result && *result) << (*result).error().display();
  ASSERT_TRUE(peer.run_until([&] { return peer.received.size() >= 14; }));
  const Bytes reply = rfb_test::client_handshake_reply();
  // Only the first 14 bytes are compared: the client answers this 3.3 server with the same banner
  // and type choice it sends a 3.8 server, choosing None (1) from a list that leads with type 2.
  EXPECT_EQ(Bytes(peer.received.begin(), peer.received.begin() + 14),
            Bytes(reply.begin(), reply.begin() + 14));
}

TEST_F(RfbHandshake, ReplacesInvalidUtf8InTheDesktopName) {
  Peer peer;
  // The literal is split so that the hex escape \xFF does not also swallow the hex digit b.
  auto result = handshake(peer, rfb_test::server_greeting(4, 4,
                                                          "a\xFF"
                                                          "b"));
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((**result)->name,
            "a\xEF\xBF\xBD"
            "b");
}

struct FailureCase {
  const char* label;
  Bytes server_bytes;
  std::string display;
};

// Appends the 32-bit big-endian length and then the text, the layout a server uses for its failure
// reason.
Bytes with_reason(Bytes prefix, std::string_view reason) {
  rfb_test::put32(prefix, static_cast<std::uint32_t>(reason.size()));
  rfb_test::append(prefix, rfb_test::bytes(reason));
  return prefix;
}

Bytes server_init_prefix() {
  Bytes out = rfb_test::bytes("RFB 003.008\n");
  // One security type, None, then a four-byte security result of 0, so the next bytes are read as
  // ServerInit.
  rfb_test::append(out, {1, 1, 0, 0, 0, 0});
  return out;
}

Bytes zero_types() {
  Bytes out = rfb_test::bytes("RFB 003.008\n");
  out.push_back(0);
  return out;
}

TEST_F(RfbHandshake, FailuresCarryTheirTexts) {
  Bytes too_wide = server_init_prefix();
  // 16384 x 16384 is 268435456 pixels, four times 67108864.
  rfb_test::put16(too_wide, 16384);  // 16384 x 16384: four times the area cap
  rfb_test::put16(too_wide, 16384);
  Bytes huge_name = server_init_prefix();
  rfb_test::put16(huge_name, 10);
  rfb_test::put16(huge_name, 10);
  // Sixteen zero bytes fill the pixel format, so the next field is the name length: 1048577, one
  // over 1 MiB.
  rfb_test::append(huge_name, Bytes(16, 0));
  rfb_test::put32(huge_name, 1024 * 1024 + 1);
  Bytes refused = rfb_test::bytes("RFB 003.008\n");
  refused.push_back(1);
  refused.push_back(1);
  // A security result of 1 is a failure, so a reason string follows.
  rfb_test::put32(refused, 1);

  const std::vector<FailureCase> cases = {
      {"banner", rfb_test::bytes("RFB 004.001\n"), "protocol: unexpected banner: RFB 004.001\n"},
      {"no None", Bytes{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 1, 2},
       "protocol: server doesn't offer security type None \xE2\x80\x94 not supported in v0.1"},
      {"zero types", with_reason(zero_types(), "too many"), "server reason: too many"},
      {"security result", with_reason(refused, "denied"), "server reason: denied"},
      {"framebuffer cap", too_wide,
       "protocol: framebuffer 16384x16384 exceeds the 67108864-pixel cap"},
      {"name cap", huge_name, "protocol: desktop name length 1048577 exceeds 1 MiB cap"},
      {"early end", rfb_test::bytes("RFB 003.0"), "I/O: unexpected end of file"},
  };
  for (const auto& c : cases) {
    Peer peer;
    peer.send(c.server_bytes);
    // Shutting the server's send side turns a short message into end of file instead of a wait for
    // the five-second limit.
    peer.server.shutdown(asio::socket_base::shutdown_send);
    std::optional<Result> result;
    asio::co_spawn(peer.io, start(peer.client, &result, std::chrono::seconds(5)), asio::detached);
    ASSERT_TRUE(peer.run_until([&] { return result.has_value(); })) << c.label;
    ASSERT_FALSE(*result) << c.label;
    EXPECT_EQ((*result).error().display(), c.display) << c.label;
  }
}

TEST_F(RfbHandshake, SilentServerHitsTheTimeLimit) {
  Peer peer;
  auto result = handshake(peer, rfb_test::bytes("RFB 003.008\n"), std::chrono::milliseconds(50));
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  // Only the banner arrives and the server then stays silent, so the 50 ms limit ends the
  // handshake.
  EXPECT_EQ((*result).error().display(), "I/O: RFB handshake timed out");
}

TEST(RfbMaxInflight, ParsesLikeTheEnvironmentIsMeantToBeRead) {
  // Absent, empty, non-numeric, or over-range text (4294967296 overflows 32 bits) gives the
  // default 2. A value in range is clamped to 1..8: 12 becomes 8, 0 becomes 1, and 4294967295
  // still parses and becomes 8.
  const std::vector<std::pair<std::optional<std::string_view>, std::uint32_t>> cases = {
      {std::nullopt, 2},
      {"", 2},
      {" 3 ", 3},
      {"+5", 5},
      {"12", 8},
      {"0", 1},
      {"-1", 2},
      {"two", 2},
      {"4294967296", 2},
      {"0008", 8},
      {"+", 2},
      {"4294967295", 8},
      {"1 2", 2},
      // Unicode white space is trimmed like ASCII blanks; inside the number it is not.
      {"\u00a04\u3000", 4},
      {"\u20035\n", 5},
      {"\u200b3", 2},
      {"1\u00a02", 2}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_max_inflight(text), expected) << (text ? *text : "(none)");
  }
  setenv("HOLLESMIRN_RFB_MAX_INFLIGHT", "100", 1);
  EXPECT_EQ(rfb_max_inflight(), 8u);
  // A byte that is not valid UTF-8 falls back to the default 2, like any text that fails to parse.
  setenv("HOLLESMIRN_RFB_MAX_INFLIGHT", "\xFF", 1);
  EXPECT_EQ(rfb_max_inflight(), 2u);
  unsetenv("HOLLESMIRN_RFB_MAX_INFLIGHT");
  EXPECT_EQ(rfb_max_inflight(), 2u);
}

}  // namespace
}  // namespace hollesmirn::core::rfb
