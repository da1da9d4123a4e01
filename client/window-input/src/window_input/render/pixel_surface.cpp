/*
 * Keeps a surface's texture in step with its pixel source. texture_for makes or remakes the
 * texture and marks it wholly stale. note_stale gathers what the texture lacks. upload adds the
 * new changes to that, clips each rectangle to the image and sends it. The stale state is emptied
 * before sending and set back to whole on any failure, so the next upload is never partial over a
 * texture with gaps.
 */
#include "window_input/render/pixel_surface.hpp"

#include <utility>

namespace hollesmirn::window_input {
namespace {

// Stale rectangles kept apart before they are taken as their bounds: uploads stay few calls.
constexpr std::size_t kKeptStaleRects = 16;

PixelRect whole_of(std::uint32_t width, std::uint32_t height) {
  return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

Expected<const Texture*, TextureError> PixelSurface::texture_for(std::uint32_t width,
                                                                 std::uint32_t height) {
  // Same size: the existing texture and its contents stay.
  if (texture_ && texture_->width() == width && texture_->height() == height) return &*texture_;
  texture_.reset();
  auto made = create_window_order_texture(width, height);
  if (!made) return unexpected(made.error());
  texture_ = std::move(*made);
  // A new texture holds no pixels yet, so all of it is stale.
  stale_whole_ = true;
  stale_.clear();
  return &*texture_;
}

void PixelSurface::note_stale(const SourceChanges& changes) {
  // Once the whole texture is stale, single rectangles add nothing.
  if (stale_whole_) return;
  if (changes.whole) {
    stale_whole_ = true;
    stale_.clear();
    return;
  }
  stale_.insert(stale_.end(), changes.rects.begin(), changes.rects.end());
  // On the 17th rectangle all of them become their bounds: {0,0,10,10} and {100,100,110,110} alone
  // would give {0,0,110,110}.
  if (stale_.size() > kKeptStaleRects) {
    PixelRect bounds = stale_.front();
    for (const PixelRect& rect : stale_) bounds = bounding(bounds, rect);
    stale_.assign(1, bounds);
  }
}

Expected<std::vector<PixelRect>, TextureError> PixelSurface::upload(const SourcePixels& pixels,
                                                                    const SourceChanges& changes) {
  // A new size remakes the texture here and marks it whole, so the first upload after a resize
  // sends every pixel.
  auto texture = texture_for(pixels.width, pixels.height);
  if (!texture) {
    failure_ = texture.error();
    return unexpected(texture.error());
  }
  note_stale(changes);
  const PixelRect image = whole_of(pixels.width, pixels.height);
  std::vector<PixelRect> rects;
  if (stale_whole_) {
    rects.push_back(image);
  } else {
    for (const PixelRect& rect : stale_) {
      // Stale rectangles can come from an earlier, larger image and reach past this one.
      const PixelRect inside = intersection(rect, image);
      if (!inside.empty()) rects.push_back(inside);
    }
  }
  // Cleared before sending, so the failure path below only has to set whole again.
  stale_.clear();
  stale_whole_ = false;
  for (const PixelRect& rect : rects) {
    // The region starts y0 rows of stride bytes plus x0 pixels of 4 bytes in: at (10,2) with
    // stride 7680 that is 15360+40 = 15400.
    const WindowOrderRegion region{pixels.data + static_cast<std::size_t>(rect.y0) * pixels.stride +
                                       static_cast<std::size_t>(rect.x0) * 4,
                                   pixels.stride,
                                   static_cast<std::uint32_t>(rect.x0),
                                   static_cast<std::uint32_t>(rect.y0),
                                   static_cast<std::uint32_t>(rect.width()),
                                   static_cast<std::uint32_t>(rect.height())};
    if (auto updated = update_window_order_texture(*texture_, region); !updated) {
      // A partly updated texture would show stale regions: the next upload starts over.
      texture_.reset();
      stale_whole_ = true;
      failure_ = updated.error();
      return unexpected(updated.error());
    }
  }
  // A full success clears any earlier failure that the owner was showing.
  failure_.reset();
  return rects;
}

}  // namespace hollesmirn::window_input
