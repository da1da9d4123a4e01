/*
 * Records what of the program's pixels a frame shows, while the program draws. Each copy becomes a
 * draw-list callback command whose user data is the copy's index in copies_, so copy_of can map a
 * command back to its PixelCopy. show keeps one ShownSurface per surface, marked scaled once any
 * drawing of it is scaled. copy_destination decides whether a rectangle in points lands exactly on
 * whole window pixels of the given size.
 */
#include "window_input/render/frame_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace hollesmirn::window_input {
namespace {

// A hundredth of a pixel: a corner this close to a whole pixel counts as lying on it.
constexpr float kPixelTolerance = 0.01F;

// Runs in the renderer only when the draw step left it in place (a draw data drawn without
// it): then it draws nothing.
void copy_command(const ImDrawList* /*list*/, const ImDrawCmd* /*cmd*/) {}

// Rounds to the nearest pixel only within the tolerance: 12.004 gives 12, while 12.3 gives none.
std::optional<int> whole(float value) {
  const float rounded = std::round(value);
  if (!(std::fabs(value - rounded) <= kPixelTolerance)) return std::nullopt;  // NaN too
  return static_cast<int>(rounded);
}

}  // namespace

void FrameImages::add_copy(ImDrawList& painter, std::shared_ptr<PixelSurface> surface,
                           const PixelRect& source, const PixelRect& window) {
  show(surface, false);
  // The command carries its copy's index: the list holds plain values only.
  painter.AddCallback(copy_command, reinterpret_cast<void*>(std::uintptr_t{copies_.size()}));
  // The index handed to the callback was read before this push, so the command at index n names
  // copies_[n].
  copies_.push_back({std::move(surface), source, window});
}

Expected<void, TextureError> FrameImages::add_scaled(ImDrawList& painter,
                                                     std::shared_ptr<PixelSurface> surface,
                                                     std::uint32_t width, std::uint32_t height,
                                                     ImVec2 min, ImVec2 max, ImVec2 uv_min,
                                                     ImVec2 uv_max) {
  // On failure this returns before show, so the surface is not listed among the frame's surfaces.
  auto texture = surface->texture_for(width, height);
  if (!texture) return unexpected(texture.error());
  show(surface, true);
  add_opaque_image(painter, (*texture)->imgui_id(), min, max, uv_min, uv_max);
  return {};
}

const PixelCopy* FrameImages::copy_of(const ImDrawCmd& cmd) const {
  if (cmd.UserCallback != copy_command) return nullptr;
  const auto index = reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData);
  // An index past copies_ gives null rather than reading out of range.
  return index < copies_.size() ? &copies_[index] : nullptr;
}

void FrameImages::clear() {
  copies_.clear();
  surfaces_.clear();
}

void FrameImages::show(const std::shared_ptr<PixelSurface>& surface, bool scaled) {
  const auto shown = std::find_if(surfaces_.begin(), surfaces_.end(),
                                  [&](const ShownSurface& s) { return s.surface == surface; });
  if (shown == surfaces_.end()) {
    surfaces_.push_back({surface, scaled});
  } else {
    // Once scaled, a surface stays scaled: one both copied and scaled is treated as scaled.
    shown->scaled = shown->scaled || scaled;
  }
}

bool is_pixel_copy(ImDrawCallback callback) { return callback == copy_command; }

std::optional<PixelRect> copy_destination(ImVec2 min, ImVec2 max, ImVec2 origin, ImVec2 scale,
                                          int width, int height) {
  const auto x0 = whole((min.x - origin.x) * scale.x);
  const auto y0 = whole((min.y - origin.y) * scale.y);
  const auto x1 = whole((max.x - origin.x) * scale.x);
  const auto y1 = whole((max.y - origin.y) * scale.y);
  // With origin (0,0), scale 2, min (10,5) and max (60,30), this gives 20,10 to 120,60, accepted
  // for 100 × 50 and rejected for 99 × 50.
  if (!x0 || !y0 || !x1 || !y1 || *x1 - *x0 != width || *y1 - *y0 != height) return std::nullopt;
  return PixelRect{*x0, *y0, *x1, *y1};
}

}  // namespace hollesmirn::window_input
