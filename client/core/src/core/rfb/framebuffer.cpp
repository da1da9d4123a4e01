/*
 * Keeps a Framebuffer's pages and dirty list consistent. resize_framebuffer, which new_framebuffer
 * and make_shared_framebuffer also use, reallocates the pages and marks the whole image dirty.
 * record_change appends written regions until the cap, then merges them into one bounding box.
 * clear_dirty empties the list after the viewer uploads. The shared wrapper adds a one-time change
 * hook, which the writer calls without holding the mutex.
 */
#include "core/rfb/framebuffer.hpp"

#include <algorithm>
#include <limits>

namespace hollesmirn::core::rfb {
namespace {

std::size_t pixel_bytes(std::uint32_t width, std::uint32_t height) {
  // Computed in 64 bits, so 65535 x 65535 x 4 does not wrap as it would in 32.
  return static_cast<std::size_t>(std::uint64_t{width} * height * 4);
}

// Clamps a right or bottom edge at the largest 32-bit value instead of wrapping: 0xFFFFFFF0 + 0x20
// gives 0xFFFFFFFF.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

}  // namespace

void record_change(Framebuffer& fb, DirtyRect rect) {
  fb.dirty = true;
  // With 127 entries the rect is still appended, reaching kMaxDirtyRects; the next change merges
  // all 128 entries and itself.
  if (fb.dirty_rects.size() < kMaxDirtyRects) {
    fb.dirty_rects.push_back(rect);
    return;
  }
  // Full: collapse everything into one bounding box, so the viewer's work stays bounded.
  DirtyRect box = rect;
  for (const DirtyRect& entry : fb.dirty_rects) {
    const std::uint32_t min_x = std::min(box.x, entry.x);
    const std::uint32_t min_y = std::min(box.y, entry.y);
    const std::uint32_t right =
        std::max(saturating_add(entry.x, entry.w), saturating_add(box.x, box.w));
    const std::uint32_t bottom =
        std::max(saturating_add(entry.y, entry.h), saturating_add(box.y, box.h));
    // Union of box and entry: box (20,5,5,5) with entry (0,0,10,10) gives min 0,0, right
    // max(10,25)=25 and bottom 10, so (0,0,25,10).
    box = DirtyRect{min_x, min_y, saturating_sub(right, min_x), saturating_sub(bottom, min_y)};
  }
  fb.dirty_rects.clear();
  fb.dirty_rects.push_back(box);
}

std::string framebuffer_cap_text(std::uint32_t width, std::uint32_t height) {
  return "framebuffer " + std::to_string(width) + "x" + std::to_string(height) + " exceeds the " +
         std::to_string(kMaxFramebufferPixels) + "-pixel cap";
}

Framebuffer new_framebuffer(std::uint32_t width, std::uint32_t height) {
  Framebuffer fb;
  resize_framebuffer(fb, width, height);
  return fb;
}

std::shared_ptr<SharedFramebuffer> make_shared_framebuffer(std::uint32_t width,
                                                           std::uint32_t height) {
  auto shared = std::make_shared<SharedFramebuffer>();
  shared->framebuffer = new_framebuffer(width, height);
  return shared;
}

void resize_framebuffer(Framebuffer& fb, std::uint32_t width, std::uint32_t height) {
  fb.width = width;
  fb.height = height;
  // Fresh pages come zero-filled: the old ones go, the window system's copy of them with its
  // next look at the segment's id.
  fb.pixels = platform::SharedPages();
  fb.pixels = platform::SharedPages(pixel_bytes(width, height));
  fb.dirty = true;
  fb.dirty_rects.clear();
  // A zero side leaves `dirty` set but no rect to upload.
  if (width != 0 && height != 0) {
    fb.dirty_rects.push_back(DirtyRect{0, 0, width, height});
  }
}

void clear_dirty(Framebuffer& fb) {
  fb.dirty = false;
  fb.dirty_rects.clear();
}

void watch_framebuffer(SharedFramebuffer& shared, const FramebufferChangeHook& hook) {
  std::lock_guard lock(shared.mutex);
  // The first hook wins; later calls are ignored.
  if (!shared.on_change) shared.on_change = hook;
}

void announce_change(SharedFramebuffer& shared) {
  FramebufferChangeHook hook;
  {
    std::lock_guard lock(shared.mutex);
    hook = shared.on_change;
  }
  // Called after the lock is released, so a hook that takes the same non-recursive mutex does not
  // deadlock.
  if (hook) hook();
}

}  // namespace hollesmirn::core::rfb
