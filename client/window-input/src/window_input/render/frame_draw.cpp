#include "window_input/render/frame_draw.hpp"

#include <GLES3/gl3.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <utility>

#include "window_input/render/vertex_range_split.hpp"

namespace hollesmirn::window_input {
namespace {

constexpr float kClearGrey = 0.08F;

// Each rectangle cleared and drawn again as in a whole frame (from the opaque image that covers
// it, if any); over a kept back buffer the rest of the window stays as the last frame drew it.
void draw_rects(ImDrawData& draw_data, const std::vector<PixelRect>& rects, int drawable_w,
                int drawable_h, ImageCopySource& copy_source) {
  const VertexRangeSplit ranges(draw_data);
  DrawDataClip clip(draw_data);
  const int height = renderer_height(draw_data);
  glViewport(0, 0, drawable_w, drawable_h);
  glClearColor(kClearGrey, kClearGrey, kClearGrey, 1.0F);
  for (const PixelRect& rect : rects) {
    const bool uncovered = clip.limit_to(rect);
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x0, height - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
    if (uncovered) glClear(GL_COLOR_BUFFER_BIT);
    // After limit_to, which finds the covering images by their commands as the toolkit made them.
    const ImageCopies copies(draw_data, copy_source);
    ImGui_ImplOpenGL3_RenderDrawData(&draw_data);
  }
  glDisable(GL_SCISSOR_TEST);
}

// The whole window, limited like a rectangle of it: under a desktop image that covers the window
// neither the clear nor the panel behind it is shaded, which a software GPU does pixel by pixel.
void draw_whole(ImDrawData& draw_data, int drawable_w, int drawable_h,
                ImageCopySource& copy_source) {
  draw_rects(draw_data, {PixelRect{0, 0, drawable_w, drawable_h}}, drawable_w, drawable_h,
             copy_source);
}

// Whether the rectangles cover more than half the window. Such a frame is drawn whole: each
// rectangle is a pass over the draw data, and over a kept EGL back buffer Mesa's software EGL
// reads the window back from the X server before drawing in part of it (for a full-screen
// change that read doubled what crossed the X connection).
bool mostly_damaged(const std::vector<PixelRect>& rects, int drawable_w, int drawable_h) {
  std::int64_t covered = 0;
  for (const PixelRect& rect : rects) {
    covered += static_cast<std::int64_t>(rect.x1 - rect.x0) * (rect.y1 - rect.y0);
  }
  return covered * 2 > static_cast<std::int64_t>(drawable_w) * drawable_h;
}

}  // namespace

bool FrameDrawer::draw(ImDrawData& draw_data, int drawable_w, int drawable_h) {
  const bool lists_changed = signature_.changed(draw_data, {drawable_w, drawable_h});
  const std::vector<TextureDamage> damage = take_texture_damage();
  if (!lists_changed && damage.empty()) return false;
  const std::optional<std::vector<PixelRect>> rects =
      rects_to_draw(draw_data, damage, lists_changed);
  if (!rects || mostly_damaged(*rects, drawable_w, drawable_h)) {
    draw_whole(draw_data, drawable_w, drawable_h, copy_source_);
    presenter_.present({}, drawable_w, drawable_h);
  } else if (!rects->empty()) {
    draw_rects(draw_data, *rects, drawable_w, drawable_h, copy_source_);
    presenter_.present(*rects, drawable_w, drawable_h);
  }
  if (!presenter_.take_lost_picture()) return false;
  forget_picture();
  return true;
}

void FrameDrawer::forget_picture() {
  signature_.invalidate();
  last_drawn_.clear();
}

std::optional<std::vector<PixelRect>> FrameDrawer::rects_to_draw(
    const ImDrawData& draw_data, std::span<const TextureDamage> damage, bool lists_changed) {
  if (!presenter_.keeps_back_buffer()) return std::nullopt;
  std::vector<PixelRect> rects;
  if (lists_changed) {
    // Over EGL a partial draw makes Mesa read the window back: a moved spinner cost the X
    // server tenfold what the program saved, so there changed lists are drawn whole.
    if (!presenter_.puts_part()) return std::nullopt;
    std::optional<std::vector<PixelRect>> moved = moved_window_rects(draw_data, last_drawn_);
    last_drawn_.keep(draw_data);
    if (!moved) return std::nullopt;
    rects = std::move(*moved);
  }
  if (!damage.empty())
    rects = merged_rects(std::move(rects), damaged_window_rects(draw_data, damage));
  return rects;
}

}  // namespace hollesmirn::window_input
