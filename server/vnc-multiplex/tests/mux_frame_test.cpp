/*
 * Tests the header codec, the in-memory frame builder and parser, the error texts and the channel
 * table, all without a stream. They pin the exact wire bytes, the inclusive 16 MiB limit, the
 * version-before-length order and every display text.
 */
#include "vnc_multiplex/mux_frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mux_frame_bytes.hpp"
#include "vnc_multiplex/connect_error.hpp"
#include "vnc_multiplex/mux_channel.hpp"

namespace hollesmirn::vnc_multiplex {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MuxFrame, EncodesHeaderBigEndianThenPayload) {
  const MuxFrame hello{Bytes{'h', 'e', 'l', 'l', 'o'}, 1, 3};
  // Version 1, channel 3, length 5 as four big-endian bytes, then the ASCII bytes of "hello".
  EXPECT_EQ(encode_mux_frame(hello).value(),
            (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x05, 0x68, 0x65, 0x6C, 0x6C, 0x6F}));
  // An empty payload still gives the full six-byte header, with length zero.
  EXPECT_EQ(encode_mux_frame(MuxFrame{{}, 1, 0}).value(), (Bytes{1, 0, 0, 0, 0, 0}));
  const auto header = encode_mux_header(MuxHeader{1, 9, 0x01020304});
  EXPECT_EQ(Bytes(header.begin(), header.end()), (Bytes{1, 9, 1, 2, 3, 4}));
}

TEST(MuxFrame, PayloadLimitIsExactly16MiB) {
  MuxFrame frame{Bytes(kMaxMuxPayload), 1, 1};
  EXPECT_TRUE(encode_mux_frame(frame).has_value());
  // One byte past the limit, 16777217, must be refused and reported with that length.
  frame.payload.push_back(0);
  const auto refused = encode_mux_frame(frame);
  ASSERT_FALSE(refused.has_value());
  const auto* too_large = refused.error().get<MuxFrameError::PayloadTooLarge>();
  ASSERT_NE(too_large, nullptr);
  EXPECT_EQ(too_large->length, 16777217u);
}

TEST(MuxFrame, HeaderChecksVersionBeforeLength) {
  struct Case {
    Bytes header;
    std::string error;  // empty: accepted
  };
  // The first header's length is 0x01000000, exactly the limit, which the loop expects to be
  // accepted; the version-2 cases with bad lengths show that the version check wins.
  const Case cases[] = {
      {{1, 0, 1, 0, 0, 0}, ""},
      {{1, 0, 1, 0, 0, 1}, "payload too large: 16777217 > 16777216"},
      {{1, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "payload too large: 4294967295 > 16777216"},
      {{2, 0, 0, 0, 0, 0}, "unsupported protocol version: 2"},
      {{2, 0, 1, 0, 0, 1}, "unsupported protocol version: 2"},
      {{0, 0, 0, 0, 0, 0}, "unsupported protocol version: 0"},
  };
  for (const auto& c : cases) {
    const auto header = decode_mux_header(std::span<const std::uint8_t, 6>(c.header.data(), 6));
    if (c.error.empty()) {
      ASSERT_TRUE(header.has_value());
      EXPECT_EQ(header->length, 16777216u);
    } else {
      ASSERT_FALSE(header.has_value()) << c.error;
      EXPECT_EQ(header.error().display(), c.error);
    }
  }
}

TEST(MuxFrame, ParserSplitsFramesOffTheFront) {
  // Frame one is channel 7 with two payload bytes (8 bytes in all), frame two is an empty
  // channel-0 frame (6 bytes), and bytes 14 and 15 start a third header.
  const Bytes stream = {1, 7, 0, 0, 0, 2, 0xAA, 0xBB, 1, 0, 0, 0, 0, 0, 1, 1};
  auto first = parse_mux_frame(stream);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->frame, (MuxFrame{Bytes{0xAA, 0xBB}, 1, 7}));
  EXPECT_EQ((*first)->consumed, 8u);

  auto second = parse_mux_frame(std::span(stream).subspan(8));
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ((*second)->frame, (MuxFrame{{}, 1, 0}));

  // Two bytes of a third header, and a frame missing its last payload byte: need more.
  EXPECT_FALSE(parse_mux_frame(std::span(stream).subspan(14)).value().has_value());
  // The first 7 bytes are a whole header asking for 2 payload bytes, followed by only one of them.
  EXPECT_FALSE(parse_mux_frame(std::span(stream).first(7)).value().has_value());

  // A bad header fails as soon as it is complete, without waiting for its payload.
  const Bytes bad = {1, 0, 2, 0, 0, 0};
  // A length of 0x02000000 is twice the limit, so the header alone fails.
  EXPECT_TRUE(parse_mux_frame(bad).error().is<MuxFrameError::PayloadTooLarge>());
}

TEST(MuxFrame, ErrorTextsWrapTheirCauses) {
  const IoFailure eof{std::make_error_code(std::errc::io_error), "EOF in header"};
  // The last frame case nests an I/O failure inside Frame, so its text carries both prefixes.
  const std::pair<ConnectError, std::string> cases[] = {
      {connect_io_error(eof), "I/O: EOF in header"},
      {connect_frame_error(MuxFrameError{MuxFrameError::PayloadTooLarge{16777217}}),
       "frame: payload too large: 16777217 > 16777216"},
      {connect_frame_error(MuxFrameError{MuxFrameError::UnsupportedVersion{2}}),
       "frame: unsupported protocol version: 2"},
      {connect_frame_error(MuxFrameError{MuxFrameError::Io{eof}}), "frame: I/O: EOF in header"},
      {ConnectError{ConnectError::ControlJson{"missing field `sid`"}},
       "control JSON: missing field `sid`"},
      {ConnectError{ConnectError::Auth{"denied"}}, "auth: denied"},
      {ConnectError{ConnectError::Protocol{"odd"}}, "protocol: odd"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.display(), text);
  }
}

TEST(MuxChannel, OnlyTheTableNumbersHaveARole) {
  for (unsigned n = 0; n < 256; ++n) {
    const auto role = mux_channel_role(static_cast<std::uint8_t>(n));
    // Channels 0 to 4, 8 and 9 form the table; every other byte, including 5 to 7 and 10 up, must
    // map to none.
    const bool known = n <= 4 || n == 8 || n == 9;
    EXPECT_EQ(role.has_value(), known) << n;
    if (role) {
      EXPECT_EQ(channel_number(*role), n);
    }
  }
  EXPECT_EQ(mux_channel_role(1), MuxChannel::Rfb);
  EXPECT_EQ(mux_channel_role(4), MuxChannel::FileTransfer);
}

}  // namespace
}  // namespace hollesmirn::vnc_multiplex
