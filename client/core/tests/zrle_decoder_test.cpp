/*
 * Tests decode_zrle_rect and check_zrle_tiles on hand-built and encoder-built tiles: decoded
 * pixels, exact error texts, size caps, and how one zlib stream and its pending inflated bytes
 * carry from rectangle to rectangle. Connection pairs a ZrleState with a deflater, so successive
 * decode calls on it feed successive pieces of one compressed stream and must come in stream
 * order. Bytes a rectangle leaves behind stay in state.pending for the next call, which the last
 * test reads directly with two small helpers.
 */
#include "core/rfb/zrle_decoder.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "zrle_rect_decoder.hpp"
#include "zrle_test_encoder.hpp"

namespace hollesmirn::core::rfb {
namespace {

using test::Bgr;
using test::Bytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Expected decoder output: four bytes a pixel, blue, green, red, then 0xFF in the fourth byte.
Bytes bgrx(std::initializer_list<Bgr> pixels) {
  Bytes out;
  for (Bgr p : pixels) out.insert(out.end(), {p.b, p.g, p.r, 0xFF});
  return out;
}

// Zero times gives an empty result.
Bytes repeat(const Bytes& one, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), one.begin(), one.end());
  return out;
}

// Copies the decoded pixels into Bytes so EXPECT_EQ can compare them with the hand-built
// expectations.
Bytes as_bytes(const PixelBuffer& pixels) { return Bytes(pixels.begin(), pixels.end()); }

// A connection's worth of state and zlib stream, fed one rectangle at a time.
struct Connection {
  ZrleState state = new_zrle_state();
  test::ZlibDeflater deflater;

  // Compresses the tiles as the next piece of this connection's stream, so the state's inflater
  // stays in step with the deflater; empty tiles still yield a piece, and the rectangle is then
  // decoded from bytes already pending.
  Expected<DecodedRect, ZrleError> decode(std::uint16_t w, std::uint16_t h, const Bytes& tiles,
                                          std::uint16_t x = 0, std::uint16_t y = 0) {
    const Bytes piece = deflater.piece(tiles);
    return decode_zrle_rect(state, x, y, w, h, piece);
  }
};

// check_zrle_tiles over inflated bytes, with the readable slack it asks for after them.
Expected<std::size_t, ZrleError> check_tiles(const Bytes& tiles, std::uint16_t w, std::uint16_t h) {
  // The span handed on covers only the real tiles, while the 16 zero bytes behind it stay readable
  // memory.
  Bytes padded = tiles;
  padded.resize(tiles.size() + 16, 0);
  return check_zrle_tiles(std::span(padded).first(tiles.size()), w, h);
}

const Bgr kA{0x10, 0x20, 0x30};
const Bgr kB{0x40, 0x50, 0x60};
const Bgr kC{0x70, 0x80, 0x90};

struct TileCase {
  const char* name;
  std::uint16_t w, h;
  Bytes tiles;
  Bytes pixels;
};

// Each case runs on a fresh Connection at offset (5, 6) and must leave nothing pending;
// check_tiles must then accept the same bytes and report using every one of them.
TEST(ZrleDecoder, DecodesEverySubencoding) {
  std::vector<Bgr> sixteen;
  for (std::uint8_t i = 0; i < 16; ++i)
    sixteen.push_back(Bgr{i, static_cast<std::uint8_t>(i * 2), 7});
  // Seventeen 4-bit indices fill eight and a half bytes, so the row is padded to nine.
  const std::vector<std::uint8_t> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  const std::vector<Bgr> ab = {kA, kB};
  const std::vector<Bgr> abc = {kA, kB, kC};
  // Runs of 1 + 300 + 19 = 320 pixels fill 32x10, crossing row ends.
  const std::vector<std::pair<Bgr, std::uint32_t>> plain_runs = {{kA, 1}, {kB, 300}, {kC, 19}};
  // Runs of 1 + 2 + 1 fill the 4x1 rectangle; a run of one is a bare index byte, a longer run sets
  // the high bit and adds a length.
  const std::vector<std::pair<std::uint8_t, std::uint32_t>> palette_runs = {{1, 1}, {0, 2}, {1, 1}};
  // Three colours take 2 bits an index, so 0b00011000 reads 00, 01, 10 and its last two bits are
  // row padding; the 65-wide case splits at the 64-pixel tile width.
  const TileCase cases[] = {
      {"solid", 2, 1, test::solid_tile(kA), bgrx({kA, kA})},
      {"raw", 3, 1, test::raw_tile(abc), bgrx({kA, kB, kC})},
      {"packed 2 colours, 1 bit, row padded to a byte", 3, 2,
       test::packed_tile(ab, std::vector<std::uint8_t>{1, 0, 1, 0, 1, 1}, 3, 2),
       bgrx({kB, kA, kB, kA, kB, kB})},
      {"packed 3 colours: byte 0b00011000 is 0, 1, 2", 3, 1,
       Bytes{3, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0b00011000},
       bgrx({kA, kB, kC})},
      {"packed 16 colours, 4 bits, odd width", 17, 1, test::packed_tile(sixteen, ramp, 17, 1),
       [&] {
         // Maps each ramp index through the sixteen colours to build the expected row.
         Bytes b;
         for (auto i : ramp) b.insert(b.end(), {sixteen[i].b, sixteen[i].g, sixteen[i].r, 0xFF});
         return b;
       }()},
      {"plain RLE wrapping rows", 32, 10, test::plain_rle_tile(plain_runs),
       concat({bgrx({kA}), repeat(bgrx({kB}), 300), repeat(bgrx({kC}), 19)})},
      {"palette RLE: 0x01 single, 0x80 with a run", 4, 1, test::palette_rle_tile(ab, palette_runs),
       bgrx({kB, kA, kA, kB})},
      {"65x1 is a 64x1 tile and a 1x1 tile", 65, 1,
       concat({test::solid_tile(kA), test::solid_tile(kB)}),
       concat({repeat(bgrx({kA}), 64), bgrx({kB})})},
  };
  for (const auto& c : cases) {
    Connection conn;
    auto rect = conn.decode(c.w, c.h, c.tiles, 5, 6);
    ASSERT_TRUE(rect.has_value()) << c.name << ": " << rect.error().text;
    EXPECT_EQ(rect->x, 5) << c.name;
    EXPECT_EQ(rect->y, 6) << c.name;
    EXPECT_EQ(rect->w, c.w) << c.name;
    EXPECT_EQ(rect->h, c.h) << c.name;
    EXPECT_EQ(as_bytes(rect->pixels), c.pixels) << c.name;
    EXPECT_EQ(conn.state.pending.size(), 0u) << c.name;
    auto checked = check_tiles(c.tiles, c.w, c.h);
    ASSERT_TRUE(checked.has_value()) << c.name << ": " << checked.error().text;
    EXPECT_EQ(*checked, c.tiles.size()) << c.name;
  }
}

// Subencoding 128 is plain RLE: a run's length is the sum of its bytes plus one, and a 255 byte
// means another length byte follows.
TEST(ZrleDecoder, LongRunLengthsAddUpTheir255Bytes) {
  // Sixteen 255s then 15: 4095 + 1 = 4096 pixels, a whole 64x64 tile.
  Bytes tile = concat({{128}, {kA.b, kA.g, kA.r}, Bytes(15, 255), {255, 15}});
  Connection conn;
  auto rect = conn.decode(64, 64, tile);
  ASSERT_TRUE(rect.has_value()) << rect.error().text;
  EXPECT_EQ(as_bytes(rect->pixels), repeat(bgrx({kA}), 4096));

  Connection palette_conn;
  // 130 is palette RLE with two colours; 0x81 is a run of index 1 whose lengths 255 and 0 give 255
  // + 0 + 1 = 256 pixels, the whole 16x16 tile.
  auto palette_rect =
      palette_conn.decode(16, 16, concat({{130}, {1, 2, 3, 4, 5, 6}, {0x81, 255, 0}}));
  ASSERT_TRUE(palette_rect.has_value()) << palette_rect.error().text;
  EXPECT_EQ(as_bytes(palette_rect->pixels), repeat(bgrx({Bgr{4, 5, 6}}), 256));
}

TEST(ZrleDecoder, MalformedTilesFailWithTheirTexts) {
  struct ErrorCase {
    std::uint16_t w, h;
    Bytes tiles;
    std::string text;
  };
  // Worked shortfalls: a 4x4 raw tile needs 16 x 3 = 48 colour bytes but has 3; a solid tile needs
  // 3 colour bytes after its subencoding byte but has 2; in the 2x1 plain RLE case the first run
  // is 0 + 1 = 1 pixel and the second 1 + 1 = 2, so 1 + 2 > 2.
  const ErrorCase cases[] = {
      {1, 1, {}, "zrle: needed 1 more bytes, have 0"},
      {1, 1, {17}, "zrle: reserved subencoding 17"},
      {1, 1, {127}, "zrle: reserved subencoding 127"},
      {1, 1, {129}, "zrle: reserved subencoding 129"},
      {1, 1, {1, 0x10, 0x20}, "zrle: needed 3 more bytes, have 2"},
      {4, 4, {0, 1, 2, 3}, "zrle: needed 48 more bytes, have 3"},
      {3, 1, {3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0b00011100}, "zrle packed palette idx 3 ≥ 3"},
      {3, 2, {3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0}, "zrle: needed 2 more bytes, have 1"},
      {4, 1, {130, 1, 1, 1, 2, 2}, "zrle: needed 3 more bytes, have 2"},
      {64, 64, concat({{128, 1, 2, 3}, Bytes(16, 255), {16}}),
       "zrle plain-rle run 4097 overruns tile (0+4097 > 4096)"},
      {2, 1, {128, 1, 2, 3, 0, 4, 5, 6, 1}, "zrle plain-rle run 2 overruns tile (1+2 > 2)"},
      {2, 1, {128, 1, 2, 3, 255}, "zrle: needed 1 more bytes, have 0"},
      {2, 1, {130, 1, 1, 1, 2, 2, 2, 2}, "zrle palette-rle idx 2 ≥ 2"},
      {2, 1, {130, 1, 1, 1, 2, 2, 2, 0x81, 2}, "zrle palette-rle run 3 overruns tile"},
      {2, 1, {130, 1, 1, 1, 2, 2, 2, 0x81}, "zrle: needed 1 more bytes, have 0"},
  };
  for (const auto& c : cases) {
    // A fresh connection each time, so one failure's stream state cannot affect the next case.
    Connection conn;
    auto rect = conn.decode(c.w, c.h, c.tiles);
    ASSERT_FALSE(rect.has_value()) << c.text;
    EXPECT_EQ(rect.error().text, c.text);
    // Checking alone (the pump's first pass over an update) finds the same failure.
    auto checked = check_tiles(c.tiles, c.w, c.h);
    ASSERT_FALSE(checked.has_value()) << c.text;
    EXPECT_EQ(checked.error().text, c.text);
  }
}

TEST(ZrleDecoder, TheZlibStreamContinuesAcrossRectangles) {
  test::ZlibDeflater deflater;
  const Bytes first = deflater.piece(test::solid_tile(kA));
  const Bytes second = deflater.piece(test::raw_tile(std::vector<Bgr>{kB, kC}));

  ZrleState state = new_zrle_state();
  ASSERT_TRUE(decode_zrle_rect(state, 0, 0, 1, 1, first).has_value());
  auto rect = decode_zrle_rect(state, 0, 0, 2, 1, second);
  ASSERT_TRUE(rect.has_value()) << rect.error().text;
  EXPECT_EQ(as_bytes(rect->pixels), bgrx({kB, kC}));
  EXPECT_EQ(state.total_in(), first.size() + second.size());
  // Inflated sizes: a solid tile is 1 + 3 = 4 bytes, a two-pixel raw tile 1 + 2 x 3 = 7.
  EXPECT_EQ(state.total_out(), 4u + 7u);

  // The second piece alone lacks the stream's header and earlier data, so a new state cannot
  // inflate it.
  ZrleState fresh = new_zrle_state();
  auto broken = decode_zrle_rect(fresh, 0, 0, 2, 1, second);
  ASSERT_FALSE(broken.has_value());
  EXPECT_THAT(broken.error().text, StartsWith("zrle inflate: "));
}

TEST(ZrleDecoder, BytesAfterTheEndOfTheZlibStreamAreIgnored) {
  test::ZlibDeflater deflater;
  // Z_FINISH ends the zlib stream, so the two bytes appended after it are never inflated.
  Bytes last = deflater.piece(test::solid_tile(kA), Z_FINISH);
  last.insert(last.end(), {0xDE, 0xAD});
  ZrleState state = new_zrle_state();
  auto rect = decode_zrle_rect(state, 0, 0, 1, 1, last);
  ASSERT_TRUE(rect.has_value()) << rect.error().text;
  EXPECT_EQ(as_bytes(rect->pixels), bgrx({kA}));

  // The ended stream yields nothing more, so the next tile finds no bytes.
  auto next = decode_zrle_rect(state, 0, 0, 1, 1, Bytes{0x78, 0x9C, 0x01});
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().text, "zrle: needed 1 more bytes, have 0");
}

// The 4 pending bytes are the second solid tile, one subencoding byte and three colour bytes,
// decoded by the next call from an empty piece.
TEST(ZrleDecoder, LeftoverBytesAreReadByTheNextRectangle) {
  Connection conn;
  // The first rectangle's piece also carries the second rectangle's tile.
  auto first = conn.decode(1, 1, concat({test::solid_tile(kA), test::solid_tile(kB)}));
  ASSERT_TRUE(first.has_value()) << first.error().text;
  EXPECT_EQ(conn.state.pending.size(), 4u);
  auto second = conn.decode(1, 1, {});
  ASSERT_TRUE(second.has_value()) << second.error().text;
  EXPECT_EQ(as_bytes(second->pixels), bgrx({kB}));
}

// A zero-width rectangle reads no tiles, so the tile left over by the first rectangle is still
// pending afterwards.
TEST(ZrleDecoder, EmptyRectangleReadsNoTileBytes) {
  Connection conn;
  ASSERT_TRUE(conn.decode(1, 1, concat({test::solid_tile(kA), test::solid_tile(kB)})).has_value());
  auto rect = conn.decode(0, 7, {}, 3, 4);
  ASSERT_TRUE(rect.has_value()) << rect.error().text;
  EXPECT_TRUE(rect->pixels.empty());
  EXPECT_EQ(rect->x, 3);
  EXPECT_EQ(rect->h, 7);
  // The leftover tile stays for the next rectangle.
  EXPECT_EQ(conn.state.pending.size(), 4u);
}

TEST(ZrleDecoder, RefusesInputThatCannotBelongToTheRectangle) {
  // A payload that inflates to far more than a 1x1 rectangle can ever read.
  Connection bomb;
  auto rect = bomb.decode(1, 1, Bytes(1 << 20, 0));
  ASSERT_FALSE(rect.has_value());
  EXPECT_EQ(rect.error().text, "zrle: inflated data exceeds the " +
                                   std::to_string(zrle_max_rect_bytes(1, 1)) +
                                   " bytes a 1x1 rectangle can use");
  EXPECT_LT(bomb.state.pending.capacity(), std::size_t{1} << 20);

  ZrleState state = new_zrle_state();
  // A payload one byte over kMaxZrlePayloadBytes is refused before inflating.
  const Bytes oversized(kMaxZrlePayloadBytes + 1, 0);
  EXPECT_THAT(decode_zrle_rect(state, 0, 0, 1, 1, oversized).error().text,
              HasSubstr("exceeds the 33554432 cap"));
  // 65535 x 1025 = 67,173,375 pixels, just over the 67,108,864 cap, so an empty payload still
  // fails on size alone.
  EXPECT_EQ(decode_zrle_rect(state, 0, 0, 65535, 1025, Bytes{}).error().text,
            "zrle: rectangle 65535x1025 exceeds the 67108864-pixel cap");

  // Four bytes that do not form a valid zlib header fail inside inflate.
  ZrleState garbage = new_zrle_state();
  EXPECT_THAT(decode_zrle_rect(garbage, 0, 0, 1, 1, Bytes{1, 2, 3, 4}).error().text,
              StartsWith("zrle inflate: "));
}

TEST(ZrleDecoder, DecodesADesktopImageRectangleByRectangle) {
  const test::Image image = test::make_desktop_image(301, 203, 7);
  struct Region {
    std::uint16_t x, y, w, h;
  };
  // Regions overlap and touch the image's right and bottom edges; all share one stream, and
  // nothing may be left pending at the end.
  const Region regions[] = {
      {0, 0, 301, 203}, {10, 20, 130, 70}, {200, 0, 101, 203}, {0, 199, 301, 4}};
  Connection conn;
  for (const auto& r : regions) {
    auto rect = conn.decode(r.w, r.h, test::encode_rect_tiles(image, r.x, r.y, r.w, r.h), r.x, r.y);
    ASSERT_TRUE(rect.has_value()) << rect.error().text;
    EXPECT_EQ(as_bytes(rect->pixels), test::expected_bgrx(image, r.x, r.y, r.w, r.h));
  }
  EXPECT_EQ(conn.state.pending.size(), 0u);
}

TEST(ZrleDecoder, RandomImagesOfEverySizeRoundTrip) {
  // Sizes around the tile and vector widths, and colour counts that move the encoder
  // between its subencodings.
  std::uint32_t seed = 99;
  // A linear congruential generator with a fixed seed, so every run builds the same images.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  Connection conn;
  // Widths 1 to 150, heights 1 to 90; every third round keeps to at most 4 colours, and odd rounds
  // use runs of up to 90 pixels instead of 3.
  for (int round = 0; round < 60; ++round) {
    const std::uint32_t w = 1 + next() % 150;
    const std::uint32_t h = 1 + next() % 90;
    std::vector<Bgr> colours(1 + next() % (round % 3 == 0 ? 4 : 200));
    for (auto& c : colours) {
      c = Bgr{static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
              static_cast<std::uint8_t>(next())};
    }
    test::Image image{w, h, {}};
    while (image.pixels.size() < std::size_t{w} * h) {
      const Bgr c = colours[next() % colours.size()];
      const std::size_t run = 1 + next() % (round % 2 == 0 ? 3 : 90);
      for (std::size_t i = 0; i < run && image.pixels.size() < std::size_t{w} * h; ++i) {
        image.pixels.push_back(c);
      }
    }
    auto rect = conn.decode(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                            test::encode_rect_tiles(image, 0, 0, w, h));
    ASSERT_TRUE(rect.has_value()) << round << ": " << rect.error().text;
    ASSERT_EQ(as_bytes(rect->pixels), test::expected_bgrx(image, 0, 0, w, h))
        << "round " << round << " " << w << "x" << h << " colours " << colours.size();
  }
}

// Takes the first `count` bytes the decoder left pending; with fewer held, fails and leaves
// them in place.
Expected<std::span<const std::uint8_t>, ZrleError> take_zrle_bytes(ZrleState& state,
                                                                   std::size_t count) {
  // On a shortfall nothing is consumed, and the text matches the decoder's own shortfall message.
  if (state.pending.size() < count) {
    return unexpected(
        ZrleError{fmt::format("zrle: needed {} more bytes, have {}", count, state.pending.size())});
  }
  std::span<const std::uint8_t> bytes{state.pending.data(), count};
  state.pending.consume(count);
  return bytes;
}

// One CPIXEL: blue, green, red.
Expected<std::array<std::uint8_t, 3>, ZrleError> read_cpixel(ZrleState& state) {
  // A shortfall error is passed on unchanged.
  auto bytes = take_zrle_bytes(state, 3);
  if (!bytes) return unexpected(std::move(bytes).error());
  return std::array<std::uint8_t, 3>{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

// What follows a rectangle in the inflated stream stays pending for the next one.
TEST(ZrleDecoder, SingleStepReadersTakeFromTheFront) {
  Connection conn;
  // The five bytes after the solid tile stay pending, and the readers below take them from the
  // front: 1, 2, 3 as a pixel, then a request for 3 fails with 2 left, and the last 2 come out
  // intact.
  ASSERT_TRUE(conn.decode(1, 1, concat({test::solid_tile(kA), {1, 2, 3, 4, 5}})).has_value());
  auto pixel = read_cpixel(conn.state);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(*pixel, (std::array<std::uint8_t, 3>{1, 2, 3}));
  auto missing = take_zrle_bytes(conn.state, 3);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "zrle: needed 3 more bytes, have 2");
  auto rest = take_zrle_bytes(conn.state, 2);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(Bytes(rest->begin(), rest->end()), (Bytes{4, 5}));
}

}  // namespace
}  // namespace hollesmirn::core::rfb
