// The pump's whole-update path (gather, inflate, check, paint) against the rectangle-by-
// rectangle path (decode_zrle_rect, then blit_decoded_rect) on the same server streams.
#include "core/rfb/update_decoder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "zrle_rect_decoder.hpp"
#include "zrle_test_encoder.hpp"

namespace hollesmirn::core::rfb {
namespace {

using test::Bytes;
using ::testing::StartsWith;

// One rectangle as a server sends it: ZRLE (the next piece of the connection's zlib stream)
// or Raw (blue, green, red, unused per pixel).
struct WireRect {
  std::uint16_t x, y, w, h;
  bool raw;
  Bytes payload;
};
using WireUpdate = std::vector<WireRect>;

// Feeds an update in pieces of at most `piece` bytes, as the pump reads it.
Expected<void, ZrleError> take_in(UpdateDecoder& decoder, const WireUpdate& update,
                                  std::size_t piece) {
  decoder.begin();
  for (const WireRect& r : update) {
    if (r.raw) {
      const std::span<std::uint8_t> room = decoder.add_raw(r.x, r.y, r.w, r.h);
      std::memcpy(room.data(), r.payload.data(), room.size());
      continue;
    }
    decoder.add_zrle(r.x, r.y, r.w, r.h);
    std::size_t at = 0;
    while (at < r.payload.size()) {
      const std::span<std::uint8_t> room =
          decoder.compressed_room(std::min(piece, r.payload.size() - at));
      std::memcpy(room.data(), r.payload.data() + at, room.size());
      at += room.size();
      if (auto taken = decoder.commit_compressed(room.size()); !taken) return taken;
    }
  }
  return decoder.finish();
}

// The reference: each rectangle decoded on its own and blitted.
void reference_apply(ZrleState& zrle, Framebuffer& fb, const WireUpdate& update) {
  for (const WireRect& r : update) {
    if (r.raw) {
      blit_decoded_rect(
          fb, DecodedRect{PixelBuffer(r.payload.begin(), r.payload.end()), r.x, r.y, r.w, r.h});
      continue;
    }
    auto rect = decode_zrle_rect(zrle, r.x, r.y, r.w, r.h, r.payload);
    ASSERT_TRUE(rect.has_value()) << rect.error().text;
    blit_decoded_rect(fb, *rect);
  }
}

// A few updates of a desktop, as a server streams them: a full screen, then damage that
// overlaps, mixes Raw with ZRLE, holds an empty rectangle, one whose piece carries the next
// rectangle's tiles (even across updates) and a noisy region whose payload is larger than
// one inflate batch.
std::vector<WireUpdate> desktop_updates(std::uint16_t width, std::uint16_t height) {
  const test::Image first = test::make_desktop_image(width, height, 1);
  const test::Image second = test::make_desktop_image(width, height, 2);
  test::Image noise{width, height, {}};
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    state = state * 1664525u + 1013904223u;
    noise.pixels.push_back(test::Bgr{static_cast<std::uint8_t>(state >> 24),
                                     static_cast<std::uint8_t>(state >> 16),
                                     static_cast<std::uint8_t>(state >> 8)});
  }
  test::ZlibDeflater deflater;
  auto zrle = [&](const test::Image& image, std::uint16_t x, std::uint16_t y, std::uint16_t w,
                  std::uint16_t h, Bytes extra = {}) {
    Bytes tiles = test::encode_rect_tiles(image, x, y, w, h);
    tiles.insert(tiles.end(), extra.begin(), extra.end());
    return WireRect{x, y, w, h, false, deflater.piece(tiles)};
  };
  auto raw = [](const test::Image& image, std::uint16_t x, std::uint16_t y, std::uint16_t w,
                std::uint16_t h) {
    Bytes pixels = test::expected_bgrx(image, x, y, w, h);
    for (std::size_t at = 3; at < pixels.size(); at += 4) pixels[at] = 0x5A;  // never read
    return WireRect{x, y, w, h, true, pixels};
  };
  const Bytes carried = test::encode_rect_tiles(second, 3, 3, 20, 20);
  std::vector<WireUpdate> updates;
  updates.push_back({zrle(first, 0, 0, width, height)});
  updates.push_back({zrle(second, 10, 20, 130, 70), raw(second, 100, 50, 90, 40),
                     zrle(second, 0, 0, 0, 9), zrle(second, 120, 60, 200, 100),
                     zrle(second, width - 1, height - 1, 1, 1, carried)});
  updates.push_back(
      {WireRect{3, 3, 20, 20, false, deflater.piece({})}, zrle(noise, 0, 0, width, height)});
  return updates;
}

TEST(UpdateDecoder, PaintsWhatTheRectangleByRectanglePathPaints) {
  constexpr std::uint16_t kWidth = 700;
  constexpr std::uint16_t kHeight = 520;  // the noise tiles alone are over 1 MiB
  const std::vector<WireUpdate> updates = desktop_updates(kWidth, kHeight);
  ASSERT_GT(updates.back().back().payload.size(), kInflateBatchBytes);
  for (std::size_t piece : {std::size_t{1} << 30, std::size_t{4096}, std::size_t{777}}) {
    UpdateDecoder decoder;
    Framebuffer ours = new_framebuffer(kWidth, kHeight);
    ZrleState zrle = new_zrle_state();
    Framebuffer reference = new_framebuffer(kWidth, kHeight);
    for (std::size_t u = 0; u < updates.size(); ++u) {
      clear_dirty(ours);
      clear_dirty(reference);
      auto taken = take_in(decoder, updates[u], piece);
      ASSERT_TRUE(taken.has_value()) << "update " << u << ": " << taken.error().text;
      decoder.paint(ours);
      reference_apply(zrle, reference, updates[u]);
      ASSERT_TRUE(std::ranges::equal(ours.pixels, reference.pixels))
          << "update " << u << " piece " << piece;
      EXPECT_EQ(ours.dirty_rects, reference.dirty_rects) << "update " << u;
      EXPECT_EQ(decoder.rect_count(), updates[u].size());
      EXPECT_EQ(decoder.zrle().pending.size(), zrle.pending.size()) << "update " << u;
    }
    EXPECT_EQ(decoder.zrle().total_in(), zrle.total_in());
  }
}

TEST(UpdateDecoder, FailuresNameTheirCause) {
  const Bytes good = test::solid_tile(test::Bgr{1, 2, 3});
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, Bytes>> rects;  // width (height 1), tile bytes
    std::string text;
  };
  const Case cases[] = {
      {"a bad tile after a good rectangle",
       {{1, good}, {1, Bytes{17}}},
       "zrle: reserved subencoding 17"},
      {"tiles cut short", {{1, good}, {4, Bytes{0, 1, 2}}}, "zrle: needed 12 more bytes, have 2"},
      {"more inflated bytes than the rectangles can read",
       {{1, Bytes(100000, 0)}},
       "zrle: inflated data exceeds the " + std::to_string(zrle_max_rect_bytes(1, 1)) +
           " bytes the update's rectangles can use"},
  };
  for (const Case& c : cases) {
    test::ZlibDeflater deflater;
    WireUpdate update;
    for (const auto& [w, tiles] : c.rects) {
      update.push_back(WireRect{0, 0, w, 1, false, deflater.piece(tiles)});
    }
    UpdateDecoder decoder;
    auto taken = take_in(decoder, update, 1 << 20);
    ASSERT_FALSE(taken.has_value()) << c.name;
    EXPECT_EQ(taken.error().text, c.text) << c.name;
  }

  UpdateDecoder garbage;
  auto corrupt =
      take_in(garbage, {WireRect{0, 0, 1, 1, false, Bytes{0x78, 0x9C, 0xFF, 0xFF}}}, 1 << 20);
  ASSERT_FALSE(corrupt.has_value());
  EXPECT_THAT(corrupt.error().text, StartsWith("zrle inflate: "));
}

// Pages of [from, to) the process holds in memory.
std::size_t resident_pages(const std::uint8_t* from, const std::uint8_t* to) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (end <= begin) return 0;
  std::vector<unsigned char> in_core((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in_core.data()) != 0) return 0;
  return static_cast<std::size_t>(
      std::count_if(in_core.begin(), in_core.end(), [](unsigned char p) { return (p & 1) != 0; }));
}

// Every pixel different, so the tiles are raw: about 3 inflated bytes a pixel.
WireUpdate noisy_screen(test::ZlibDeflater& deflater, std::uint16_t width, std::uint16_t height,
                        std::uint32_t seed) {
  test::Image noise{width, height, {}};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noise.pixels.push_back(test::Bgr{static_cast<std::uint8_t>(seed >> 24),
                                     static_cast<std::uint8_t>(seed >> 16),
                                     static_cast<std::uint8_t>(seed >> 8)});
  }
  return {WireRect{0, 0, width, height, false,
                   deflater.piece(test::encode_rect_tiles(noise, 0, 0, width, height))}};
}

TEST(UpdateDecoder, AWholeScreenUpdateLeavesItsMemoryOnlyWhileLargeUpdatesFollow) {
  constexpr std::uint16_t kWidth = 1280;
  constexpr std::uint16_t kHeight = 1024;  // about 4 MB of raw tiles
  test::ZlibDeflater deflater;
  std::vector<WireUpdate> updates;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    updates.push_back(noisy_screen(deflater, kWidth, kHeight, seed));
  }
  UpdateDecoder decoder;
  ZrleState zrle = new_zrle_state();
  Framebuffer ours = new_framebuffer(kWidth, kHeight);
  Framebuffer reference = new_framebuffer(kWidth, kHeight);
  const auto pages_past_kept = [&] {
    const ZrlePendingBytes& pending = decoder.zrle().pending;
    return resident_pages(pending.data() + kKeptZrleBytes, pending.data() + pending.capacity());
  };
  for (std::size_t u = 0; u < updates.size(); ++u) {
    auto taken = take_in(decoder, updates[u], 1 << 16);
    ASSERT_TRUE(taken.has_value()) << "update " << u << ": " << taken.error().text;
    decoder.paint(ours);
    // One update a second apart: the loaded machine's pace does not matter.
    decoder.release_spare_room(std::chrono::steady_clock::time_point{} + std::chrono::seconds(u));
    reference_apply(zrle, reference, updates[u]);
    // Pages given back come again zeroed: the next update still paints what it should.
    ASSERT_TRUE(std::ranges::equal(ours.pixels, reference.pixels)) << "update " << u;
    if (u == 0) {
      EXPECT_EQ(pages_past_kept(), 0u) << "the first whole screen, after nothing large";
    } else {
      // About 3 bytes a pixel, the kept megabyte aside.
      EXPECT_GT(pages_past_kept(), 2500000u / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
          << "update " << u << " came right after another as large";
    }
  }
}

}  // namespace
}  // namespace hollesmirn::core::rfb
