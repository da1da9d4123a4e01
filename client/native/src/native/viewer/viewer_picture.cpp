/*
 * Turns the shared framebuffer's change record into the changes a pixel source reports, and hands
 * the framebuffer's pixels straight to the draw step's callback. take_changes remembers the pixel
 * address and size it last handed over, so framebuffer_changes can tell a reallocation or resize
 * from an update in place.
 */
#include "native/viewer/viewer_picture.hpp"

#include <chrono>
#include <mutex>
#include <utility>

namespace hollesmirn::native {

namespace wi = window_input;

wi::SourceChanges framebuffer_changes(const core::rfb::Framebuffer& fb, bool same_pixels) {
  wi::SourceChanges changes;
  // A rectangle list is trusted only for pixels the reader already has; a resize from 1920×1080 to
  // 2560×1440 makes same_pixels false and asks for everything.
  if (!same_pixels || (fb.dirty && fb.dirty_rects.empty())) {
    changes.whole = true;
    return changes;
  }
  if (!fb.dirty) return changes;
  for (const core::rfb::DirtyRect& rect : fb.dirty_rects) {
    if (rect.w == 0 || rect.h == 0 ||
        !core::rfb::rect_inside(fb.width, fb.height, rect.x, rect.y, rect.w, rect.h)) {
      continue;
    }
    // Turns x, y, w, h into corner pairs: x=10, y=20, w=30, h=40 gives {10, 20, 40, 60}.
    changes.rects.push_back({static_cast<int>(rect.x), static_cast<int>(rect.y),
                             static_cast<int>(rect.x + rect.w), static_cast<int>(rect.y + rect.h)});
  }
  return changes;
}

FramebufferPixels::FramebufferPixels(std::shared_ptr<core::rfb::SharedFramebuffer> framebuffer,
                                     std::shared_ptr<core::rfb::RfbPumpStats> stats)
    : framebuffer_(std::move(framebuffer)), stats_(std::move(stats)) {}

void FramebufferPixels::take_changes(const Use& use) {
  std::lock_guard lock(framebuffer_->mutex);
  core::rfb::Framebuffer& fb = framebuffer_->framebuffer;
  if (fb.width == 0 || fb.height == 0 || fb.pixels.empty()) {
    core::rfb::clear_dirty(fb);
    // Forgetting the buffer makes the next non-empty frame count as new in every pixel.
    seen_data_ = nullptr;
    return;
  }
  const bool same =
      fb.pixels.data() == seen_data_ && fb.width == seen_width_ && fb.height == seen_height_;
  const wi::SourceChanges changes = framebuffer_changes(fb, same);
  core::rfb::clear_dirty(fb);
  seen_data_ = fb.pixels.data();
  seen_width_ = fb.width;
  seen_height_ = fb.height;
  const auto started = std::chrono::steady_clock::now();
  // The row stride is four bytes per pixel, so 1920 wide gives 7680. The callback runs even when
  // nothing changed.
  use({fb.pixels.data(), fb.width, fb.height, std::size_t{fb.width} * 4, fb.pixels.segment_id()},
      changes);
  // Stats count only looks with changes, and the time includes the callback's own work.
  if (changes.none() || !stats_) return;
  stats_->texture_upload_us.store(
      core::rfb::whole_micros(std::chrono::steady_clock::now() - started),
      std::memory_order_relaxed);
  stats_->shown_frames.fetch_add(1, std::memory_order_relaxed);
}

std::string picture_failure_text(wi::TextureError kind, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t max_side) {
  if (kind == wi::TextureError::TooLarge) {
    return "The remote desktop is " + std::to_string(width) + " × " + std::to_string(height) +
           " pixels, larger than this graphics driver can show (" + std::to_string(max_side) +
           " pixels per side).";
  }
  return "The remote desktop cannot be shown: " + std::string(wi::texture_error_text(kind)) + ".";
}

}  // namespace hollesmirn::native
