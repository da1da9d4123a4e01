/*
 * Keeps a GPU texture in step with the shared framebuffer in two steps. plan_texture_upload
 * decides from the dirty record and the texture's size whether nothing, the whole image or a list
 * of rectangles must go up, and upload carries that plan out. sync_viewer_texture ties them
 * together under the framebuffer's mutex, clears the dirty record after each attempt and times
 * successful uploads into the pump statistics. Several failures drop the texture, which makes the
 * next plan a whole upload.
 */
#include "native/viewer/viewer_texture.hpp"

#include <chrono>
#include <mutex>
#include <span>

namespace hollesmirn::native {

namespace wi = window_input;

UploadPlan plan_texture_upload(const core::rfb::Framebuffer& framebuffer,
                               std::optional<TextureSize> texture) {
  // A missing texture is filled even when the framebuffer is clean; a clean framebuffer with a
  // texture needs nothing.
  if (!framebuffer.dirty && texture) return {};
  const bool same_size =
      texture && texture->width == framebuffer.width && texture->height == framebuffer.height;
  // Rectangles only patch a texture of exactly the image's size; a dirty mark with no list means
  // any pixel may have changed.
  if (!same_size || framebuffer.dirty_rects.empty()) return {UploadPlan::Kind::Whole, {}};
  UploadPlan plan{UploadPlan::Kind::Rects, {}};
  for (const core::rfb::DirtyRect& rect : framebuffer.dirty_rects) {
    if (rect.w == 0 || rect.h == 0) continue;
    if (!core::rfb::rect_inside(framebuffer.width, framebuffer.height, rect.x, rect.y, rect.w,
                                rect.h)) {
      continue;
    }
    // The list ends up empty when every rectangle is skipped; upload then changes nothing.
    plan.rects.push_back(rect);
  }
  return plan;
}

std::string ViewerTextureError::display_text() const {
  if (kind == wi::TextureError::TooLarge) {
    return "The remote desktop is " + std::to_string(width) + " × " + std::to_string(height) +
           " pixels, larger than this graphics driver can show (" + std::to_string(max_side) +
           " pixels per side).";
  }
  return "The remote desktop cannot be shown: " + std::string(wi::texture_error_text(kind)) + ".";
}

namespace {

Expected<void, ViewerTextureError> upload(const core::rfb::Framebuffer& framebuffer,
                                          const UploadPlan& plan,
                                          std::optional<wi::Texture>& texture) {
  // Reports the framebuffer's size together with the driver's limit, for display_text's message.
  const auto failure = [&](wi::TextureError kind) {
    return unexpected(
        ViewerTextureError{kind, framebuffer.width, framebuffer.height, wi::max_texture_size()});
  };
  const std::span<const std::uint8_t> pixels(framebuffer.pixels);
  if (plan.kind == UploadPlan::Kind::Whole) {
    const std::uint32_t max_side = wi::max_texture_size();
    // Either side over the limit fails before any GPU call, and the old texture is dropped too.
    if (framebuffer.width > max_side || framebuffer.height > max_side) {
      texture.reset();
      return failure(wi::TextureError::TooLarge);
    }
    // A texture of the same size is overwritten in place rather than created again.
    if (texture && texture->width() == framebuffer.width &&
        texture->height() == framebuffer.height) {
      auto replaced = wi::update_rgba_texture(
          *texture, {pixels, framebuffer.width, 0, 0, framebuffer.width, framebuffer.height});
      if (!replaced) return failure(replaced.error());
      return {};
    }
    texture.reset();
    // Kept in the window's byte order, so that a desktop shown one pixel a pixel is copied
    // into the window rather than shaded.
    auto created =
        wi::create_rgba_texture(framebuffer.width, framebuffer.height, pixels,
                                wi::TextureFilter::Nearest, wi::TextureStorage::WindowOrder);
    if (!created) return failure(created.error());
    // Never-painted pixels have alpha 0; drawn opaque they must still cover the window.
    wi::sample_alpha_as_opaque(*created);
    texture = std::move(*created);
    return {};
  }
  // Reached only for a Rects plan, which the planner gives only when a texture of the image's size
  // exists, so the dereference has a texture behind it.
  for (const core::rfb::DirtyRect& rect : plan.rects) {
    auto updated = wi::update_rgba_texture(
        *texture, {pixels, framebuffer.width, rect.x, rect.y, rect.w, rect.h});
    if (!updated) {
      // A partly updated texture would show stale regions: start over with a whole upload.
      texture.reset();
      return failure(updated.error());
    }
  }
  return {};
}

}  // namespace

Expected<void, ViewerTextureError> sync_viewer_texture(core::rfb::SharedFramebuffer& shared,
                                                       std::optional<wi::Texture>& texture,
                                                       core::rfb::RfbPumpStats* stats) {
  std::lock_guard lock(shared.mutex);
  core::rfb::Framebuffer& framebuffer = shared.framebuffer;
  const std::optional<TextureSize> size =
      texture ? std::optional<TextureSize>(TextureSize{texture->width(), texture->height()})
              : std::nullopt;
  const UploadPlan plan = plan_texture_upload(framebuffer, size);
  // With nothing to do, the texture and the framebuffer are left untouched.
  if (plan.kind == UploadPlan::Kind::None) return {};
  if (framebuffer.width == 0 || framebuffer.height == 0) {
    // Nothing to show; a texture of the old size would only mislead.
    texture.reset();
    core::rfb::clear_dirty(framebuffer);
    return {};
  }
  const auto started = std::chrono::steady_clock::now();
  auto outcome = upload(framebuffer, plan, texture);
  // Cleared whatever the outcome: after a rectangle or size failure the texture is gone, so the
  // next call plans a whole upload and does not need the lost dirty list.
  core::rfb::clear_dirty(framebuffer);
  if (outcome && stats != nullptr) {
    stats->texture_upload_us.store(
        core::rfb::whole_micros(std::chrono::steady_clock::now() - started),
        std::memory_order_relaxed);
    stats->shown_frames.fetch_add(1, std::memory_order_relaxed);
  }
  return outcome;
}

}  // namespace hollesmirn::native
