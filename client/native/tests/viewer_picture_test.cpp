// What of the framebuffer the draw step is told changed, and the text shown in place of a desktop
// that cannot be drawn.

#include <gtest/gtest.h>

#include <vector>

#include "native/viewer/viewer_picture.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

using Rects = std::vector<core::rfb::DirtyRect>;

// Sets dirty and dirty_rects directly on a new framebuffer, so each case hands framebuffer_changes
// exactly the fields it lists.
core::rfb::Framebuffer framebuffer(std::uint32_t width, std::uint32_t height, bool dirty,
                                   Rects rects) {
  core::rfb::Framebuffer fb = core::rfb::new_framebuffer(width, height);
  fb.dirty = dirty;
  fb.dirty_rects = std::move(rects);
  return fb;
}

TEST(ViewerPicture, FramebufferChanges) {
  struct Case {
    const char* name;
    core::rfb::Framebuffer fb;
    bool same_pixels;
    bool whole;
    std::vector<wi::PixelRect> rects;
  };
  // When same_pixels is false, the change is whole whatever the rectangles say, as on a first look
  // or after a server resize. A dirty framebuffer with no rectangles is also whole.
  const Case cases[] = {
      {"first look, not dirty", framebuffer(1024, 768, false, {}), false, true, {}},
      {"clean", framebuffer(1024, 768, false, {}), true, false, {}},
      {"resized by the server", framebuffer(800, 600, true, {{0, 0, 8, 6}}), false, true, {}},
      {"dirty without rectangles", framebuffer(64, 64, true, {}), true, true, {}},
      {"bad rectangles skipped",
       framebuffer(64, 64, true,
                   {{1, 2, 3, 4},
                    {0, 0, 0, 10},
                    {5, 5, 10, 0},
                    {60, 0, 8, 8},
                    {0, 60, 4, 5},
                    {64, 0, 1, 1},
                    {10, 20, 30, 40}}),
       true,
       false,
       {{1, 2, 4, 6}, {10, 20, 40, 60}}},
      {"rectangle overflowing 32 bits",
       framebuffer(64, 64, true, {{0xffffffffU, 0, 2, 2}}),
       true,
       false,
       {}},
  };
  for (const Case& c : cases) {
    // Rectangles come in as x, y, width, height and leave as left, top, right, bottom, so
    // {1,2,3,4} becomes {1,2,4,6}. A rectangle is skipped if it has zero width or height, reaches
    // past 64 (60+8 or 60+5) or starts at 64. So is one whose x plus width runs past 32 bits.
    const wi::SourceChanges changes = framebuffer_changes(c.fb, c.same_pixels);
    EXPECT_EQ(changes.whole, c.whole) << c.name;
    EXPECT_EQ(changes.rects, c.rects) << c.name;
  }
}

// Each look hands over what changed since the last and clears the record; a resize is whole.
TEST(ViewerPicture, EachLookTakesTheChangesSinceTheLast) {
  // record_change and resize_framebuffer below run under this framebuffer's mutex between looks.
  auto shared = core::rfb::make_shared_framebuffer(16, 8);
  FramebufferPixels source(shared, nullptr);
  std::vector<wi::SourceChanges> seen;
  std::vector<wi::SourcePixels> pixels;
  const auto look = [&] {
    source.take_changes([&](const wi::SourcePixels& p, const wi::SourceChanges& changes) {
      pixels.push_back(p);
      seen.push_back(changes);
    });
  };
  look();
  {
    std::lock_guard lock(shared->mutex);
    core::rfb::record_change(shared->framebuffer, {2, 1, 3, 4});
  }
  // The recorded {2,1,3,4} is reported as {2,1,5,5}. The next look finds none(), because taking
  // changes cleared the record.
  look();
  look();
  {
    std::lock_guard lock(shared->mutex);
    core::rfb::resize_framebuffer(shared->framebuffer, 8, 4);
  }
  // After the resize to 8 × 4 the change is whole and the stride drops from 16 × 4 to 8 × 4.
  look();
  ASSERT_EQ(seen.size(), 4U);
  EXPECT_TRUE(seen[0].whole);
  EXPECT_EQ(seen[1].rects, (std::vector<wi::PixelRect>{{2, 1, 5, 5}}));
  EXPECT_FALSE(seen[1].whole);
  EXPECT_TRUE(seen[2].none());
  EXPECT_TRUE(seen[3].whole);
  EXPECT_EQ(pixels[0].stride, 16U * 4);
  EXPECT_EQ(pixels[3].width, 8U);
  EXPECT_EQ(pixels[3].stride, 8U * 4);
  // Taking the changes also clears the framebuffer's dirty flag.
  EXPECT_FALSE(shared->framebuffer.dirty);
}

TEST(ViewerPicture, TooLargeMessageNamesTheSizes) {
  EXPECT_EQ(picture_failure_text(wi::TextureError::TooLarge, 20000, 1200, 16384),
            "The remote desktop is 20000 × 1200 pixels, larger than this graphics driver can show "
            "(16384 pixels per side).");
}

}  // namespace
}  // namespace hollesmirn::native
