#include "window_input/render/frame_draw.hpp"

#include <GLES3/gl3.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "window_input/render/vertex_range_split.hpp"

namespace hollesmirn::window_input {
namespace {

constexpr float kClearGrey = 0.08F;
// Beyond this many changed rectangles their bounds are put instead: one request each.
constexpr std::size_t kMaxPutRects = 32;

// Each rectangle cleared and drawn again as in a whole frame (from what covers it, if anything);
// over a kept back buffer the rest of the window stays as the last frame drew it.
void draw_rects(ImDrawData& draw_data, const FrameImages& images,
                const std::vector<PixelRect>& rects, int drawable_w, int drawable_h,
                ImageCopySource& copy_source, const std::vector<const PixelSurface*>& put) {
  const VertexRangeSplit ranges(draw_data);
  DrawDataClip clip(draw_data, images);
  const int height = renderer_height(draw_data);
  glViewport(0, 0, drawable_w, drawable_h);
  glClearColor(kClearGrey, kClearGrey, kClearGrey, 1.0F);
  for (const PixelRect& rect : rects) {
    const bool uncovered = clip.limit_to(rect);
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x0, height - rect.y1, rect.width(), rect.height());
    if (uncovered) glClear(GL_COLOR_BUFFER_BIT);
    const ImageCopies copies(draw_data, images, copy_source, put);
    ImGui_ImplOpenGL3_RenderDrawData(&draw_data);
  }
  glDisable(GL_SCISSOR_TEST);
}

// Whether the rectangles cover more than half the window. Such a frame is drawn whole: each
// rectangle is a pass over the draw data, and over a kept EGL back buffer Mesa's software EGL
// reads the window back from the X server before drawing in part of it (for a full-screen
// change that read doubled what crossed the X connection).
bool mostly_damaged(const std::vector<PixelRect>& rects, int drawable_w, int drawable_h) {
  std::int64_t covered = 0;
  for (const PixelRect& rect : rects) covered += area(rect);
  return covered * 2 > static_cast<std::int64_t>(drawable_w) * drawable_h;
}

// The pieces of `rects` (the surface's pixels) that its copies show, each from its own source
// pixels: what the window system is to put.
std::vector<PutPiece> put_pieces(std::span<const PlacedCopy> placed, const PixelSurface* surface,
                                 const PixelRect& image, std::span<const PixelRect> rects) {
  std::vector<PutPiece> pieces;
  for (const PlacedCopy& p : placed) {
    if (p.copy->surface.get() != surface) continue;
    const int dx = p.copy->window.x0 - p.copy->source.x0;
    const int dy = p.copy->window.y0 - p.copy->source.y0;
    for (const PixelRect& rect : rects) {
      const PixelRect from = intersection(intersection(rect, p.copy->source), image);
      const PixelRect to = intersection(moved(from, dx, dy), p.shown);
      if (!to.empty()) pieces.push_back({to.x0 - dx, to.y0 - dy, to});
    }
  }
  return pieces;
}

// The window pixels the copies of `surface` fill with pixels of the image.
std::vector<PixelRect> shown_areas(std::span<const PlacedCopy> placed, const PixelSurface* surface,
                                   const PixelRect& image) {
  std::vector<PixelRect> areas;
  for (const PlacedCopy& p : placed) {
    if (p.copy->surface.get() != surface) continue;
    const int dx = p.copy->window.x0 - p.copy->source.x0;
    const int dy = p.copy->window.y0 - p.copy->source.y0;
    const PixelRect shown =
        intersection(moved(intersection(p.copy->source, image), dx, dy), p.shown);
    if (!shown.empty()) areas.push_back(shown);
  }
  return areas;
}

}  // namespace

bool FrameDrawer::draw(ImDrawData& draw_data, const FrameImages& images, int drawable_w,
                       int drawable_h) {
  bool lists_changed = signature_.changed(draw_data, {drawable_w, drawable_h}, images);
  // What a copy shows is not in its command: a copy moved or resized is a changed frame the
  // moved vertices cannot tell.
  const bool copies_changed = images.copies() != last_copies_;
  last_copies_ = images.copies();
  std::vector<TextureDamage> damage = take_texture_damage();
  SurfaceWork work = move_surface_pixels(draw_data, images, lists_changed, drawable_w, drawable_h);
  damage.insert(damage.end(), work.texture_damage.begin(), work.texture_damage.end());
  if (!lists_changed && damage.empty() && work.gpu_rects.empty()) return false;

  std::optional<std::vector<PixelRect>> rects =
      copies_changed ? std::nullopt : rects_to_draw(draw_data, damage, lists_changed);
  if (copies_changed) last_drawn_.keep(draw_data);
  if (rects && !work.gpu_rects.empty()) rects = merged_rects(std::move(*rects), work.gpu_rects);
  const PixelRect window{0, 0, drawable_w, drawable_h};
  if (!rects || mostly_damaged(*rects, drawable_w, drawable_h)) {
    draw_rects(draw_data, images, {window}, drawable_w, drawable_h, copy_source_,
               work.put_straight);
    if (work.put_areas.empty()) {
      presenter_.present_whole(drawable_w, drawable_h);
    } else {
      presenter_.present(subtract_all({window}, work.put_areas), drawable_w, drawable_h);
    }
  } else if (!rects->empty()) {
    draw_rects(draw_data, images, *rects, drawable_w, drawable_h, copy_source_, work.put_straight);
    presenter_.present(subtract_all(*rects, work.put_areas), drawable_w, drawable_h);
  }
  if (!presenter_.take_lost_picture()) return false;
  forget_picture();
  return true;
}

FrameDrawer::SurfaceWork FrameDrawer::move_surface_pixels(const ImDrawData& draw_data,
                                                          const FrameImages& images,
                                                          bool lists_changed, int drawable_w,
                                                          int drawable_h) {
  SurfaceWork work;
  if (images.surfaces().empty()) return work;
  const std::vector<PlacedCopy> placed = placed_copies(draw_data, images);
  // A swap puts the GPU's whole picture: then the GPU must hold every pixel.
  const bool may_put = presenter_.puts_pixels() && !presenter_.swaps_next(drawable_w, drawable_h);
  for (const ShownSurface& shown : images.surfaces()) {
    PixelSurface* surface = shown.surface.get();
    const bool straight = may_put && !shown.scaled && !drawn_over(draw_data, placed, surface);
    surface->source().take_changes([&](const SourcePixels& pixels, const SourceChanges& changes) {
      const PixelRect image{0, 0, static_cast<int>(pixels.width), static_cast<int>(pixels.height)};
      if (straight) {
        // The whole of each copy when the frame may show it anew (lists changed, the picture
        // lost), else what changed.
        std::vector<PixelRect> rects;
        if (lists_changed || changes.whole) {
          rects.push_back(image);
        } else if (changes.rects.size() > kMaxPutRects) {
          PixelRect bounds = changes.rects.front();
          for (const PixelRect& rect : changes.rects) bounds = bounding(bounds, rect);
          rects.push_back(bounds);
        } else {
          rects = changes.rects;
        }
        if (presenter_.put_pixels(pixels, put_pieces(placed, surface, image, rects))) {
          surface->note_stale(changes);
          work.put_straight.push_back(surface);
          for (const PixelRect& area : shown_areas(placed, surface, image)) {
            work.put_areas.push_back(area);
          }
          return;
        }
      }
      auto uploaded = surface->upload(pixels, changes);
      if (!uploaded) return;  // the surface keeps the failure for its owner to show
      for (const PixelRect& rect : copied_window_rects(placed, surface, *uploaded)) {
        work.gpu_rects.push_back(rect);
      }
      const Texture* texture = surface->texture();
      if (!shown.scaled || texture == nullptr) return;
      for (const PixelRect& rect : *uploaded) {
        work.texture_damage.push_back(
            {texture->imgui_id(), texture->width(), texture->height(),
             static_cast<std::uint32_t>(rect.x0), static_cast<std::uint32_t>(rect.y0),
             static_cast<std::uint32_t>(rect.width()), static_cast<std::uint32_t>(rect.height())});
      }
    });
  }
  return work;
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
