/*
 * Exercises the framebuffer helpers through what they leave behind: a buffer made by
 * new_framebuffer or resize_framebuffer starts zeroed and marked dirty as a whole;
 * blit_decoded_rect copies a decoded rectangle clipped to the buffer and records its visible part
 * in the dirty list; clear_dirty empties that record. Inputs come from solid_rect and results are
 * read with pixel_at, so each case follows a decoded rectangle through the blit to pixel bytes and
 * dirty state. Most cases call clear_dirty first so that only the blit's own rectangle shows. The
 * last case checks the 64-bit size and bounds arithmetic.
 */
#include "core/rfb/framebuffer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zrle_rect_decoder.hpp"

namespace hollesmirn::core::rfb {
namespace {

using ::testing::ElementsAre;

DecodedRect solid_rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                       std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  DecodedRect rect;
  rect.x = x;
  rect.y = y;
  rect.w = w;
  rect.h = h;
  // Widening w before multiplying keeps the product in size_t; a 65535×65535 rectangle needs about
  // 17 GB, which does not fit in 32 bits.
  rect.pixels.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < rect.pixels.size(); i += 4) {
    rect.pixels[i] = b;
    rect.pixels[i + 1] = g;
    rect.pixels[i + 2] = r;
    rect.pixels[i + 3] = 0x44;  // the unused byte: never copied
  }
  return rect;
}

// Rows are width×4 bytes apart, so in a 3-wide buffer pixel (1,1) starts at byte (1·3+1)·4 = 16; x
// and y must lie inside the buffer.
std::vector<std::uint8_t> pixel_at(const Framebuffer& fb, std::uint32_t x, std::uint32_t y) {
  const auto* p = fb.pixels.data() + (std::size_t{y} * fb.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(Framebuffer, NewAndResizeStartZeroedWithOneFullDirtyRect) {
  struct Case {
    std::uint32_t w, h;
    std::vector<DirtyRect> rects;
  };
  // A buffer with zero area is still flagged dirty but lists no rectangle, even when one side is
  // as large as 1920.
  const Case cases[] = {
      {4, 3, {{0, 0, 4, 3}}},
      {0, 0, {}},
      {1920, 0, {}},
  };
  for (const auto& c : cases) {
    const Framebuffer fb = new_framebuffer(c.w, c.h);
    EXPECT_EQ(fb.pixels.size(), std::size_t{c.w} * c.h * 4);
    EXPECT_TRUE(fb.dirty);
    EXPECT_EQ(fb.dirty_rects, c.rects);

    // The 7×7 buffer is filled first so that an all-zero result shows the resize discards the old
    // pixels rather than keeping them.
    Framebuffer resized = new_framebuffer(7, 7);
    blit_decoded_rect(resized, solid_rect(0, 0, 7, 7, 1, 2, 3));
    resize_framebuffer(resized, c.w, c.h);
    EXPECT_TRUE(std::ranges::equal(resized.pixels,
                                   std::vector<std::uint8_t>(std::size_t{c.w} * c.h * 4, 0)));
    EXPECT_TRUE(resized.dirty);
    EXPECT_EQ(resized.dirty_rects, c.rects);
  }
}

// After clear_dirty, a resize to the unchanged 2×2 size still zeroes all 16 bytes and lists the
// whole buffer again.
TEST(Framebuffer, ResizeToTheSameSizeStillDiscardsThePixels) {
  Framebuffer fb = new_framebuffer(2, 2);
  blit_decoded_rect(fb, solid_rect(0, 0, 2, 2, 9, 9, 9));
  clear_dirty(fb);
  resize_framebuffer(fb, 2, 2);
  EXPECT_TRUE(std::ranges::equal(fb.pixels, std::vector<std::uint8_t>(16, 0)));
  EXPECT_THAT(fb.dirty_rects, ElementsAre(DirtyRect{0, 0, 2, 2}));
}

TEST(Framebuffer, BlitKeepsWireOrderWithOpaqueAlpha) {
  Framebuffer fb = new_framebuffer(3, 2);
  clear_dirty(fb);
  blit_decoded_rect(fb, solid_rect(1, 1, 1, 1, 0x11, 0x22, 0x33));
  // The first three bytes keep the wire's blue, green, red order, and the fourth becomes 0xFF
  // instead of the source's 0x44.
  EXPECT_THAT(pixel_at(fb, 1, 1), ElementsAre(0x11, 0x22, 0x33, 0xFF));
  EXPECT_THAT(pixel_at(fb, 0, 1), ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(pixel_at(fb, 2, 1), ElementsAre(0, 0, 0, 0));
  EXPECT_TRUE(fb.dirty);
  EXPECT_THAT(fb.dirty_rects, ElementsAre(DirtyRect{1, 1, 1, 1}));
}

TEST(Framebuffer, BlitClipsAtTheRightAndBottomEdges) {
  Framebuffer fb = new_framebuffer(10, 8);
  clear_dirty(fb);
  // Distinct source pixels show that the source stride stays the unclipped width.
  DecodedRect rect = solid_rect(8, 6, 4, 3, 0, 0, 0);
  for (std::size_t i = 0; i < 12; ++i) rect.pixels[i * 4] = static_cast<std::uint8_t>(i);
  blit_decoded_rect(fb, rect);
  // The 4×3 rectangle at (8,6) on a 10×8 buffer keeps only columns 8–9 and rows 6–7, a 2×2 part.
  EXPECT_THAT(fb.dirty_rects, ElementsAre(DirtyRect{8, 6, 2, 2}));
  EXPECT_EQ(pixel_at(fb, 8, 6)[0], 0);
  EXPECT_EQ(pixel_at(fb, 9, 6)[0], 1);
  // Source pixel i sits at row i/4, column i%4, so buffer (8,7) takes source row 1, column 0,
  // which is pixel 4, and (9,7) takes pixel 5.
  EXPECT_EQ(pixel_at(fb, 8, 7)[0], 4);
  EXPECT_EQ(pixel_at(fb, 9, 7)[0], 5);
}

TEST(Framebuffer, InvisibleRectanglesChangeNothing) {
  const DecodedRect cases[] = {
      solid_rect(0, 0, 0, 5, 1, 1, 1),   // zero width
      solid_rect(0, 0, 5, 0, 1, 1, 1),   // zero height
      solid_rect(10, 0, 2, 2, 1, 1, 1),  // starts at the right edge
      solid_rect(0, 8, 2, 2, 1, 1, 1),   // starts at the bottom edge
  };
  for (const auto& rect : cases) {
    Framebuffer fb = new_framebuffer(10, 8);
    clear_dirty(fb);
    blit_decoded_rect(fb, rect);
    // Nothing visible means no dirty flag, no list entry and no byte written.
    EXPECT_FALSE(fb.dirty);
    EXPECT_TRUE(fb.dirty_rects.empty());
    EXPECT_TRUE(std::ranges::equal(fb.pixels, std::vector<std::uint8_t>(10 * 8 * 4, 0)));
  }
}

TEST(Framebuffer, RectangleWhoseBufferDoesNotMatchItsSizeIsIgnored) {
  Framebuffer fb = new_framebuffer(4, 4);
  clear_dirty(fb);
  DecodedRect rect = solid_rect(0, 0, 4, 4, 1, 2, 3);
  // A 4×4 rectangle needs 64 bytes; with only 8 the blit is dropped entirely.
  rect.pixels.resize(8);
  blit_decoded_rect(fb, rect);
  EXPECT_FALSE(fb.dirty);
  EXPECT_TRUE(std::ranges::equal(fb.pixels, std::vector<std::uint8_t>(64, 0)));
}

TEST(Framebuffer, The129thRectangleCollapsesTheListIntoOneBoundingBox) {
  Framebuffer fb = new_framebuffer(400, 300);
  clear_dirty(fb);
  for (std::uint16_t i = 0; i < 128; ++i) {
    blit_decoded_rect(fb, solid_rect(static_cast<std::uint16_t>(10 + i), 20, 1, 1, 1, 1, 1));
  }
  ASSERT_EQ(fb.dirty_rects.size(), 128u);
  blit_decoded_rect(fb, solid_rect(5, 200, 3, 4, 1, 1, 1));
  // The 128 one-pixel rectangles span x 10–137 at y 20; the 129th adds x 5–7, y 200–203, so the
  // box runs from x 5 to 138 and from y 20 to 204, which gives 133×184.
  EXPECT_THAT(fb.dirty_rects, ElementsAre(DirtyRect{5, 20, 133, 184}));

  // The list then grows again from that box.
  blit_decoded_rect(fb, solid_rect(0, 0, 1, 1, 1, 1, 1));
  EXPECT_THAT(fb.dirty_rects, ElementsAre(DirtyRect{5, 20, 133, 184}, DirtyRect{0, 0, 1, 1}));
}

TEST(Framebuffer, ClearingForgetsChangesUntilTheNextVisibleBlit) {
  Framebuffer fb = new_framebuffer(4, 4);
  clear_dirty(fb);
  EXPECT_FALSE(fb.dirty);
  EXPECT_TRUE(fb.dirty_rects.empty());
  // Starting at (4,4) on a 4×4 buffer, the rectangle is wholly outside, so the flag stays clear.
  blit_decoded_rect(fb, solid_rect(4, 4, 1, 1, 1, 1, 1));
  EXPECT_FALSE(fb.dirty);
  blit_decoded_rect(fb, solid_rect(3, 3, 1, 1, 1, 1, 1));
  EXPECT_TRUE(fb.dirty);
}

TEST(Framebuffer, SizeChecksUse64BitArithmetic) {
  // An area cap: any shape up to 64 Mpixel, the product taken in 64 bits.
  EXPECT_TRUE(framebuffer_size_allowed(8192, 8192));
  // 65535·1024 = 67,107,840 pixels fits under 8192² = 67,108,864, while 65535·1025 = 67,173,375
  // does not.
  EXPECT_TRUE(framebuffer_size_allowed(65535, 1024));
  EXPECT_FALSE(framebuffer_size_allowed(65535, 1025));
  EXPECT_FALSE(framebuffer_size_allowed(8193, 8192));
  EXPECT_FALSE(framebuffer_size_allowed(65535, 65535));
  // 0x10000 squared is 2³², which would wrap to 0 in 32-bit arithmetic and wrongly pass.
  EXPECT_FALSE(framebuffer_size_allowed(0x10000, 0x10000));  // 0 in 32 bits
  // Read as a 100×50 buffer: a 10×10 rectangle at x 90 ends exactly at 100, while one at x 91
  // reaches 101.
  EXPECT_TRUE(rect_inside(100, 50, 90, 40, 10, 10));
  EXPECT_FALSE(rect_inside(100, 50, 91, 40, 10, 10));
  // In 32 bits, y 0xFFFFFFFF plus height 2 would wrap to 1 and look inside.
  EXPECT_FALSE(rect_inside(100, 50, 0, 0xFFFFFFFFu, 1, 2));
}

}  // namespace
}  // namespace hollesmirn::core::rfb
