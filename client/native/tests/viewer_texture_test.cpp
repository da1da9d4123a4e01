// Which part of the framebuffer the viewer texture needs this frame.

#include <gtest/gtest.h>

#include <vector>

#include "native/viewer/viewer_texture.hpp"

namespace hollesmirn::native {
namespace {

using Kind = UploadPlan::Kind;
using Rects = std::vector<core::rfb::DirtyRect>;

// Pixels are four bytes each and zero-filled, and the dirty flag and rectangles are set exactly as
// given.
core::rfb::Framebuffer framebuffer(std::uint32_t width, std::uint32_t height, bool dirty,
                                   Rects rects) {
  core::rfb::Framebuffer fb;
  fb.width = width;
  fb.height = height;
  fb.pixels.resize(std::size_t{width} * height * 4);
  fb.dirty = dirty;
  fb.dirty_rects = std::move(rects);
  return fb;
}

// Each case gives a framebuffer and the texture size, if any, from the previous upload. It then
// expects whether nothing, the whole image or only listed rectangles are uploaded.
TEST(ViewerTexture, UploadPlan) {
  struct Case {
    const char* name;
    core::rfb::Framebuffer fb;
    std::optional<TextureSize> texture;
    Kind kind;
    Rects rects;
  };
  // The skipped rectangles are those with zero width or height, those reaching past an edge (60 +
  // 8 > 64, 60 + 5 > 64) and one starting at x 64. Only the two that fit are kept.
  const std::vector<Case> cases = {
      {"first frame, not dirty", framebuffer(1024, 768, false, {}), std::nullopt, Kind::Whole, {}},
      {"clean", framebuffer(1024, 768, false, {}), TextureSize{1024, 768}, Kind::None, {}},
      {"resized by the server",
       framebuffer(800, 600, true, {{0, 0, 800, 600}}),
       TextureSize{1024, 768},
       Kind::Whole,
       {}},
      {"dirty without rectangles",
       framebuffer(64, 64, true, {}),
       TextureSize{64, 64},
       Kind::Whole,
       {}},
      {"bad rectangles skipped",
       framebuffer(64, 64, true,
                   {{1, 2, 3, 4},
                    {0, 0, 0, 10},
                    {5, 5, 10, 0},
                    {60, 0, 8, 8},
                    {0, 60, 4, 5},
                    {64, 0, 1, 1},
                    {10, 20, 30, 40}}),
       TextureSize{64, 64},
       Kind::Rects,
       {{1, 2, 3, 4}, {10, 20, 30, 40}}},
      {"rectangle overflowing 32 bits",
       framebuffer(64, 64, true, {{0xffffffffU, 0, 2, 2}}),
       TextureSize{64, 64},
       Kind::Rects,
       {}},
  };
  // A texture whose size differs from the framebuffer's is uploaded whole, even when rectangles
  // are listed. Dirty with no rectangles also means the whole image.
  for (const Case& c : cases) {
    const UploadPlan plan = plan_texture_upload(c.fb, c.texture);
    EXPECT_EQ(plan.kind, c.kind) << c.name;
    // x 0xffffffff plus width 2 wraps to 1 in 32 bits and would seem to fit, but it is rejected,
    // which leaves a rectangle plan with nothing in it.
    EXPECT_EQ(plan.rects, c.rects) << c.name;
  }
}

TEST(ViewerTexture, TooLargeMessageNamesTheSizes) {
  // The fields are the error kind, the desktop's width and height, and the driver's limit per
  // side, all of which appear in the message.
  const ViewerTextureError error{window_input::TextureError::TooLarge, 20000, 1200, 16384};
  EXPECT_EQ(error.display_text(),
            "The remote desktop is 20000 × 1200 pixels, larger than this graphics driver can show "
            "(16384 pixels per side).");
}

}  // namespace
}  // namespace hollesmirn::native
