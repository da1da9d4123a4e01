/*
 * Tests how the renderer finds the window pixels a frame must draw again. damaged_window_rects
 * maps texel damage through drawn images onto window rectangles. DrawDataClip narrows each
 * command's scissor to a rectangle, treats opaque images and desktop copies as covers, and puts
 * the scissors back when it goes. placed_copies, copied_window_rects and drawn_over place copies
 * of a surface and map its changes. moved_window_rects compares a kept DrawnFrame with a new
 * frame. The fixture renders one toolkit frame per call into an 800x600 display, and each call
 * replaces the draw data the previous one returned.
 */
#include "window_input/render/frame_damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "toolkit_context.hpp"

namespace hollesmirn::window_input {
namespace {

// A texture id the tests never upload to.
ImTextureID fake_texture(std::uintptr_t n) { return reinterpret_cast<ImTextureID>(n); }

// The images below are drawn with kDesktop, so damage naming kOther never lands in the window.
const ImTextureID kDesktop = fake_texture(7);
const ImTextureID kOther = fake_texture(8);

// A surface whose pixels the tests never read.
std::shared_ptr<PixelSurface> unread_surface() { return std::make_shared<PixelSurface>(nullptr); }

// The FrameImages member gathers the copies that cases add while painting, and DrawDataClip and
// placed_copies read them back.
class FrameDamageTest : public ::testing::Test {
 protected:
  // Every case is cut to this 800x600 display; an image from -100 to 900 ends up as 0..800 by
  // 0..600.
  FrameDamageTest() { ImGui::GetIO().DisplaySize = ImVec2(800, 600); }

  // One toolkit frame whose background draw list gets what `paint` adds.
  ImDrawData& frame(const std::function<void(ImDrawList&)>& paint, float scale = 1.0F) {
    // At scale 2 a point covers two framebuffer pixels, so scissors and rectangles in the scaled
    // cases are in those pixels, e.g. 1600x1200 for the whole display.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);
    ImGui::NewFrame();
    // No toolkit window is begun, so the only list in the draw data is this background list; later
    // cases rely on that when they read CmdLists[0].
    paint(*ImGui::GetBackgroundDrawList());
    ImGui::Render();
    // The toolkit rebuilds this draw data at the next Render, so each result must be used before
    // frame is called again.
    return *ImGui::GetDrawData();
  }

  // Members are built before the constructor body runs, so the context exists when the constructor
  // calls GetIO.
  testing::ToolkitContext toolkit_;
  FrameImages images_;
};

TEST_F(FrameDamageTest, NewTexelsMapThroughTheImageOntoWindowPixels) {
  struct Case {
    const char* what;
    ImVec2 min, max, uv_min, uv_max;
    TextureDamage damage;
    std::vector<PixelRect> expected;
  };
  // Damage lists the texture, its width and height, then the texels' x, y, width and height. First
  // case: a 200x100 texture on a 200x100 image at (100, 50), texels (10, 20) sized 30x5 land at
  // 110..140 by 70..75, widened to 109..141 by 69..76.
  const std::vector<Case> cases = {
      {"one texel a pixel, one pixel wider each side",
       {100, 50},
       {300, 150},
       {0, 0},
       {1, 1},
       {kDesktop, 200, 100, 10, 20, 30, 5},
       {{109, 69, 141, 76}}},
      {"a 400x200 texture shown at half size",
       {100, 50},
       {300, 150},
       {0, 0},
       {1, 1},
       {kDesktop, 400, 200, 100, 0, 2, 2},
       {{149, 49, 152, 52}}},
      {"a part of the texture (one monitor's tile) shown; damage beside it is not",
       {0, 0},
       {100, 100},
       {0.5F, 0},
       {1, 1},
       {kDesktop, 200, 100, 0, 0, 50, 50},
       {}},
      {"another texture's pixels are not shown here",
       {100, 50},
       {300, 150},
       {0, 0},
       {1, 1},
       {kOther, 200, 100, 0, 0, 200, 100},
       {}},
      {"cut to the window",
       {-100, -100},
       {900, 900},
       {0, 0},
       {1, 1},
       {kDesktop, 1000, 1000, 0, 0, 1000, 1000},
       {{0, 0, 800, 600}}},
  };
  // Half size: texels 100..102 of 400 become pixels 150..151 and rows 50..51, widened to 149..152
  // by 49..52. The tile case shows u from 0.5, so texels 0..50 of 200 lie left of what is drawn
  // and give nothing.
  for (const Case& c : cases) {
    const ImDrawData& data =
        frame([&](ImDrawList& list) { list.AddImage(kDesktop, c.min, c.max, c.uv_min, c.uv_max); });
    EXPECT_EQ(damaged_window_rects(data, std::span(&c.damage, 1)), c.expected) << c.what;
  }
}

TEST_F(FrameDamageTest, ClipRectanglesAndUnevenMappingsAreHonoured) {
  const TextureDamage whole{kDesktop, 64, 64, 0, 0, 64, 64};
  const TextureDamage corner{kDesktop, 64, 64, 0, 0, 1, 1};
  // Clipped: only what the clip rectangle lets through.
  const ImDrawData& clipped = frame([](ImDrawList& list) {
    list.PushClipRect(ImVec2(120, 60), ImVec2(140, 70));
    list.AddImage(kDesktop, ImVec2(100, 50), ImVec2(300, 150));
    list.PopClipRect();
  });
  // The widened image rectangle is then cut by the clip, so the result is exactly the clip
  // rectangle and nothing beyond it.
  EXPECT_EQ(damaged_window_rects(clipped, std::span(&whole, 1)),
            (std::vector<PixelRect>{{120, 60, 140, 70}}));
  // A quad whose texture coordinates turn with it: its whole extent.
  const ImDrawData& turned = frame([](ImDrawList& list) {
    list.AddImageQuad(kDesktop, ImVec2(10, 10), ImVec2(50, 10), ImVec2(50, 30), ImVec2(10, 30),
                      ImVec2(0, 1), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1));
  });
  // The uv corners turn a quarter against the positions, so the one damaged texel gives the quad's
  // whole extent 10..50 by 10..30, widened to 9..51 by 9..31.
  EXPECT_EQ(damaged_window_rects(turned, std::span(&corner, 1)),
            (std::vector<PixelRect>{{9, 9, 51, 31}}));
}

TEST_F(FrameDamageTest, ManyRegionsMergeIntoFewPassesCoveringThemAll) {
  const ImDrawData& data =
      frame([](ImDrawList& list) { list.AddImage(kDesktop, ImVec2(0, 0), ImVec2(800, 600)); });
  std::vector<TextureDamage> damage;
  // Ten 8x8 regions step 70 right and 50 down, from (0, 0) to (630, 450), on a texture shown one
  // texel a pixel from the origin, so texel and window coordinates agree in the cover check.
  for (std::uint32_t i = 0; i < 10; ++i)
    damage.push_back({kDesktop, 800, 600, i * 70, i * 50, 8, 8});
  const std::vector<PixelRect> rects = damaged_window_rects(data, damage);
  ASSERT_LE(rects.size(), kMaxDamagePasses);
  for (const TextureDamage& region : damage) {
    const auto covers = [&](const PixelRect& r) {
      return r.x0 <= static_cast<int>(region.x) && r.y0 <= static_cast<int>(region.y) &&
             r.x1 >= static_cast<int>(region.x + region.width) &&
             r.y1 >= static_cast<int>(region.y + region.height);
    };
    EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), covers)) << region.x;
  }
}

// The renderer must scissor each command to exactly its own scissor cut to the rectangle, at
// any pixel density: a pixel cleared but not drawn again would stay blank.
TEST_F(FrameDamageTest, LimitedCommandsScissorToExactlyTheirCut) {
  // Clips with fractional edges, one narrower than a pixel (99.9..100.4), one reaching the
  // display's far corner.
  const ImVec4 clips[] = {{0, 0, 800, 600},
                          {10.3F, 20.7F, 300.6F, 400.2F},
                          {99.9F, 0.5F, 100.4F, 599.5F},
                          {250, 250, 260, 260},
                          {700.25F, 500.75F, 800, 600}};
  // Limits are in points and scaled below; the last reaches past the display, and one is a single
  // point.
  const PixelRect limits[] = {{0, 0, 800, 600},
                              {100, 100, 101, 101},
                              {5, 17, 333, 411},
                              {250, 0, 800, 256},
                              {699, 499, 1200, 900}};
  for (const float scale : {1.0F, 1.25F, 1.5F, 2.0F}) {
    ImDrawData& data = frame(
        [&](ImDrawList& list) {
          for (const ImVec4& clip : clips) {
            list.PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w));
            list.AddRectFilled(ImVec2(0, 0), ImVec2(800, 600), IM_COL32_WHITE);
            list.PopClipRect();
          }
        },
        scale);
    std::vector<PixelRect> before;
    for (const ImDrawCmd& cmd : data.CmdLists[0]->CmdBuffer) {
      before.push_back(renderer_scissor(data, cmd.ClipRect));
    }
    for (PixelRect limit : limits) {
      // Truncated to whole pixels: 333 at scale 1.25 is 416.25, kept as 416.
      limit = {static_cast<int>(limit.x0 * scale), static_cast<int>(limit.y0 * scale),
               static_cast<int>(limit.x1 * scale), static_cast<int>(limit.y1 * scale)};
      // Each limit gets its own clip, and the scissors go back when it is destroyed, so every
      // limit is cut from the original scissors held in before.
      DrawDataClip clip(data, images_);
      EXPECT_TRUE(clip.limit_to(limit));  // no opaque image here: every rectangle is cleared
      const ImVector<ImDrawCmd>& cmds = data.CmdLists[0]->CmdBuffer;
      for (int i = 0; i < cmds.Size; ++i) {
        const PixelRect& own = before[static_cast<std::size_t>(i)];
        const PixelRect cut{std::max(own.x0, limit.x0), std::max(own.y0, limit.y0),
                            std::min(own.x1, limit.x1), std::min(own.y1, limit.y1)};
        const PixelRect got = renderer_scissor(data, cmds[i].ClipRect);
        // No overlap must give an empty scissor, e.g. the sliver at x 99.9..100.4 against a limit
        // starting at x 250.
        if (cut.empty()) {
          EXPECT_TRUE(got.empty()) << "scale " << scale << " command " << i;
        } else {
          EXPECT_EQ(got, cut) << "scale " << scale << " command " << i;
        }
      }
    }
    // Put back when the clip goes.
    for (int i = 0; i < data.CmdLists[0]->CmdBuffer.Size; ++i) {
      EXPECT_EQ(renderer_scissor(data, data.CmdLists[0]->CmdBuffer[i].ClipRect),
                before[static_cast<std::size_t>(i)]);
    }
  }
}

// A rectangle wholly under an opaque image is neither cleared nor drawn beneath it: only the
// pixels whose centres lie inside the image are taken as its own, up to and including the
// window's last row and column when the image reaches them.
TEST_F(FrameDamageTest, AnOpaqueImageCoversTheRectanglesItsPixelsFill) {
  struct Case {
    const char* what;
    ImVec2 min, max;
    float scale;
    PixelRect rect;
    bool covered;
  };
  // Pixel 3's centre is 3.5, on the near edge of an image from 3.5 to 303.5, so it is not taken;
  // pixel 303's centre 303.5 lies on the far edge, so neither is it; pixels 4..302 are.
  const std::vector<Case> cases = {
      {"the whole window under a window-sized image",
       {0, 0},
       {800, 600},
       1.0F,
       {0, 0, 800, 600},
       true},
      {"its bottom-right corner", {0, 0}, {800, 600}, 1.0F, {790, 590, 800, 600}, true},
      {"the whole window at two pixels a point",
       {0, 0},
       {800, 600},
       2.0F,
       {0, 0, 1600, 1200},
       true},
      {"a column past the image's right edge", {0, 0}, {400, 600}, 1.0F, {0, 0, 401, 10}, false},
      {"inside half-pixel edges", {3.5F, 0}, {303.5F, 600}, 1.0F, {4, 0, 303, 10}, true},
      {"a centre on the near half-pixel edge",
       {3.5F, 0},
       {303.5F, 600},
       1.0F,
       {3, 0, 10, 10},
       false},
      {"a centre on the far half-pixel edge",
       {3.5F, 0},
       {303.5F, 600},
       1.0F,
       {290, 0, 304, 10},
       false},
  };
  for (const Case& c : cases) {
    ImDrawData& data = frame(
        [&](ImDrawList& list) {
          // The black fill comes first so there is a command under the image for the clip to skip
          // or keep.
          list.AddRectFilled(ImVec2(0, 0), ImVec2(800, 600), IM_COL32_BLACK);
          add_opaque_image(list, kDesktop, c.min, c.max, ImVec2(0, 0), ImVec2(1, 1));
        },
        c.scale);
    DrawDataClip clip(data, images_);
    // limit_to returns false when nothing in the rectangle needs clearing, i.e. when it is
    // covered.
    EXPECT_EQ(clip.limit_to(c.rect), !c.covered) << c.what;
  }
}

// Copies of the desktop cover what lies under them like an opaque image, and together: two
// monitors side by side cover the window as one image would. Each command is cut to the
// rectangle, and those wholly under covers drawn after them are skipped.
TEST_F(FrameDamageTest, CopiesSideBySideCoverWhatTheyFillTogether) {
  const auto surface = unread_surface();
  struct Case {
    const char* what;
    std::vector<PixelRect> windows;  // each a copy of as many surface pixels
    PixelRect rect;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"two halves, the whole window",
       {{0, 0, 400, 600}, {400, 0, 800, 600}},
       {0, 0, 800, 600},
       true},
      {"two halves, across their seam",
       {{0, 0, 400, 600}, {400, 0, 800, 600}},
       {390, 10, 410, 20},
       true},
      {"a gap of one column between them",
       {{0, 0, 399, 600}, {400, 0, 800, 600}},
       {0, 0, 800, 600},
       false},
      {"one half only", {{0, 0, 400, 600}}, {0, 0, 800, 600}, false},
      {"inside the one half", {{0, 0, 400, 600}}, {10, 10, 390, 590}, true},
      {"monitors of unequal height: the strip below the lower",
       {{0, 0, 400, 600}, {400, 0, 800, 500}},
       {0, 0, 800, 600},
       false},
  };
  for (const Case& c : cases) {
    // Copies gather in images_ across frames, so each case starts empty.
    images_.clear();
    ImDrawData& data = frame([&](ImDrawList& list) {
      list.AddRectFilled(ImVec2(0, 0), ImVec2(800, 600), IM_COL32_BLACK);
      for (const PixelRect& window : c.windows) {
        images_.add_copy(list, surface, {0, 0, window.width(), window.height()}, window);
      }
    });
    DrawDataClip clip(data, images_);
    EXPECT_EQ(clip.limit_to(c.rect), !c.covered) << c.what;
    // Covered, the black fill drawn under the copies gets an empty scissor and is skipped.
    if (c.covered) {  // the black fill under the copies is skipped
      const ImDrawCmd& fill = data.CmdLists[0]->CmdBuffer[0];
      EXPECT_TRUE(renderer_scissor(data, fill.ClipRect).empty()) << c.what;
    }
  }
}

// Where the copies land, which window pixels show a change of the surface, and whether
// something drawn after them (a menu) lies over them.
TEST_F(FrameDamageTest, CopiesPlaceTheSurfacesChangesAndSeeWhatIsDrawnOverThem) {
  const auto desktop = unread_surface();
  const auto other = unread_surface();
  const auto paint = [&](bool menu) {
    images_.clear();
    return &frame([&, menu](ImDrawList& list) {
      // The second copy's window rectangle reaches 900 but this clip stops it at 700, as shown in
      // placed[1].
      list.PushClipRect(ImVec2(0, 0), ImVec2(700, 600));
      images_.add_copy(list, desktop, {0, 0, 400, 300}, {100, 50, 500, 350});
      images_.add_copy(list, desktop, {400, 0, 800, 300}, {500, 50, 900, 350});  // cut at 700
      list.PopClipRect();
      if (menu) list.AddRectFilled(ImVec2(450, 300), ImVec2(460, 310), IM_COL32_WHITE);
      list.AddRectFilled(ImVec2(0, 500), ImVec2(10, 510), IM_COL32_WHITE);  // beside them
    });
  };
  ImDrawData* data = paint(false);
  const std::vector<PlacedCopy> placed = placed_copies(*data, images_);
  ASSERT_EQ(placed.size(), 2U);
  EXPECT_EQ(placed[0].shown, (PixelRect{100, 50, 500, 350}));
  EXPECT_EQ(placed[1].shown, (PixelRect{500, 50, 700, 350}));
  // The copies are placed in the order they were drawn.
  EXPECT_LT(placed[0].at, placed[1].at);
  // Surface change 390..420 by 10..20 falls partly in each copy: 390..400 maps +100, +50 to
  // 490..500 by 60..70, and 400..420 maps to 500..520. Change 700..800 would land at 800..900,
  // past the shown 700, and is dropped.
  const PixelRect changes[] = {{390, 10, 420, 20}, {700, 0, 800, 10}};
  EXPECT_EQ(copied_window_rects(placed, desktop.get(), changes),
            (std::vector<PixelRect>{{490, 60, 500, 70}, {500, 60, 520, 70}}));
  EXPECT_TRUE(copied_window_rects(placed, other.get(), changes).empty());
  // The small fill at (0, 500) lies below the copies, which end at row 350, so nothing is drawn
  // over them.
  EXPECT_FALSE(drawn_over(*data, placed, desktop.get()));

  data = paint(true);
  // The menu at 450..460 by 300..310 lies inside the first copy, so it counts as drawn over.
  EXPECT_TRUE(drawn_over(*data, placed_copies(*data, images_), desktop.get()));
}

// One triangle written by hand, so that a test knows every vertex and index the list holds;
// `spare` vertices after it that no index uses.
void triangle(ImDrawList& list, ImVec2 a, ImVec2 b, ImVec2 c, int spare = 0) {
  // Three indices and three vertices plus the spare ones are reserved, so the writes below fill
  // the reservation exactly.
  list.PrimReserve(3, 3 + spare);
  // The indices must name the vertices written next, which start at the list's current vertex
  // count.
  const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
  for (int k = 0; k < 3; ++k) list.PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  for (const ImVec2& p : {a, b, c}) list.PrimWriteVtx(p, uv, IM_COL32_WHITE);
  // Spare vertices change the vertex count but no index refers to them.
  for (int k = 0; k < spare; ++k) list.PrimWriteVtx(a, uv, IM_COL32_WHITE);
}

// A spinner-like shape beside one that stays, both in one command.
void spinner_at(ImDrawList& list, float x) {
  triangle(list, ImVec2(x, 100), ImVec2(x + 40, 100), ImVec2(x, 130));
  // The second triangle never moves, so only the first one's positions differ between
  // spinner_at(100) and spinner_at(120).
  triangle(list, ImVec2(500, 400), ImVec2(540, 400), ImVec2(500, 430));
}

TEST_F(FrameDamageTest, MovedTrianglesAreTheOnlyPixelsDrawnAgain) {
  using Paint = std::function<void(ImDrawList&)>;
  const auto clipped = [](ImVec2 min, ImVec2 max, Paint paint) {
    return [=](ImDrawList& list) {
      list.PushClipRect(min, max);
      paint(list);
      list.PopClipRect();
    };
  };
  const auto textured = [](ImTextureID texture, Paint paint) {
    return [=](ImDrawList& list) {
      list.PushTextureID(texture);
      paint(list);
      list.PopTextureID();
    };
  };
  const Paint at_100 = [](ImDrawList& list) { spinner_at(list, 100); };
  const Paint at_120 = [](ImDrawList& list) { spinner_at(list, 120); };
  struct Case {
    const char* what;
    Paint last;  // empty: nothing kept
    Paint next;
    // nullopt: the frames cannot be compared; an empty vector: they can, and nothing moved.
    std::optional<std::vector<PixelRect>> expected;
    bool cleared = false;
    ImVec2 next_display{800, 600};
  };
  // Moved case: the triangle spans x 100..140 at 100 and 120..160 at 120 over rows 100..130, so
  // its old and new extents together give 100..160 by 100..130, widened to 99..161 by 99..131; the
  // clipped case cuts that to x 110..150.
  const std::vector<Case> cases = {
      {"nothing kept yet", {}, at_100, std::nullopt},
      {"the kept frame was forgotten", at_100, at_100, std::nullopt, true},
      {"the same lists", at_100, at_100, std::vector<PixelRect>{}},
      {"one triangle moved: its old and new extent, one pixel wider", at_100, at_120,
       std::vector<PixelRect>{{99, 99, 161, 131}}},
      {"cut to the clip rectangle", clipped({110, 90}, {150, 200}, at_100),
       clipped({110, 90}, {150, 200}, at_120), std::vector<PixelRect>{{110, 99, 150, 131}}},
      {"a vertex more, the same indices", at_100,
       [](ImDrawList& list) {
         triangle(list, ImVec2(100, 100), ImVec2(140, 100), ImVec2(100, 130));
         triangle(list, ImVec2(500, 400), ImVec2(540, 400), ImVec2(500, 430), 1);
       },
       std::nullopt},
      {"another texture", textured(kDesktop, at_100), textured(kOther, at_100), std::nullopt},
      {"another clip rectangle", clipped({0, 0}, {400, 300}, at_100),
       clipped({0, 0}, {400, 310}, at_100), std::nullopt},
      {"another display size",
       clipped({0, 0}, {400, 300}, at_100),
       clipped({0, 0}, {400, 300}, at_100),
       std::nullopt,
       false,
       {800, 500}},
  };
  for (const Case& c : cases) {
    // A fresh DrawnFrame per case, so nothing kept by one case reaches the next.
    DrawnFrame last;
    if (c.last) {
      // The previous case may have left the display at 800x500, so the kept frame is always drawn
      // at 800x600.
      ImGui::GetIO().DisplaySize = ImVec2(800, 600);
      last.keep(frame(c.last));
      if (c.cleared) last.clear();
    }
    ImGui::GetIO().DisplaySize = c.next_display;
    // Only the next frame is drawn at the case's display size, which is how the last case makes
    // the sizes differ.
    EXPECT_EQ(moved_window_rects(frame(c.next), last), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace hollesmirn::window_input
