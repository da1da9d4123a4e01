#pragma once
// The client's copy of the remote desktop with its bounded list of changed regions. Its pixels
// are kept as the wire sends them, blue, green, red, then 255: the byte order of a window's own
// pixels, so the window system takes them as they are; and in pages the X server may map, so
// that it can copy them into the window itself (platform/shared_pages.hpp).
//
// The RFB pump writes (blits, resizes) and the viewer reads and clears, both while holding
// `SharedFramebuffer::mutex`; the functions here do no locking of their own, except the change
// hook's two.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/platform/shared_pages.hpp"

namespace hollesmirn::core::rfb {

// Peer-supplied sizes are checked against these before anything is allocated. A desktop may
// be any shape the protocol's 16-bit sides allow, up to 64 Mpixel (8192 x 8192, a 256 MiB
// framebuffer; three 4K monitors take 25 Mpixel).
inline constexpr std::uint64_t kMaxFramebufferPixels = std::uint64_t{8192} * 8192;
inline constexpr std::size_t kMaxDirtyRects = 128;

// Leaves elements uninitialised on resize: decoders overwrite every byte, so zero-filling
// a multi-megabyte rectangle first would only cost time.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Bytes whose resize() does not zero them.
using PixelBuffer = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

struct DirtyRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;

  friend bool operator==(const DirtyRect&, const DirtyRect&) = default;
};

// Invariants: pixels.size() == width * height * 4 (row stride width * 4, bytes blue, green,
// red, then 255 for a painted pixel and 0 for one never painted since the last resize); every
// dirty rect lies inside the image; dirty_rects.size() <= kMaxDirtyRects; `dirty` is true
// whenever dirty_rects is non-empty.
struct Framebuffer {
  platform::SharedPages pixels;
  std::vector<DirtyRect> dirty_rects;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool dirty = false;
};

// Told that the framebuffer has new pixels; called on the pump's thread, outside the mutex.
// It must not block: the window's one is a wake of its frame loop, so that new pixels are shown
// at once instead of at the next periodic frame.
using FramebufferChangeHook = std::function<void()>;

// The framebuffer as the pump, the session handle and the viewer share it.
struct SharedFramebuffer {
  std::mutex mutex;
  Framebuffer framebuffer;
  FramebufferChangeHook on_change;  // under the mutex; empty until the window sets it
};

// True when a peer-announced desktop size may be allocated (area within the cap, in 64 bits).
[[nodiscard]] constexpr bool framebuffer_size_allowed(std::uint32_t width,
                                                      std::uint32_t height) noexcept {
  return std::uint64_t{width} * height <= kMaxFramebufferPixels;
}

// "framebuffer {w}x{h} exceeds the {cap}-pixel cap"
[[nodiscard]] std::string framebuffer_cap_text(std::uint32_t width, std::uint32_t height);

// True when the rectangle lies wholly inside a width x height image (sums in 64 bits).
[[nodiscard]] constexpr bool rect_inside(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                                         std::uint32_t y, std::uint32_t w,
                                         std::uint32_t h) noexcept {
  return std::uint64_t{x} + w <= width && std::uint64_t{y} + h <= height;
}

// Zero-filled (the fourth byte 0 too) image, dirty, with one full-size dirty rect when both sides
// are non-zero. The caller checks the size with framebuffer_size_allowed first.
[[nodiscard]] Framebuffer new_framebuffer(std::uint32_t width, std::uint32_t height);

[[nodiscard]] std::shared_ptr<SharedFramebuffer> make_shared_framebuffer(std::uint32_t width,
                                                                         std::uint32_t height);

// Discards the old contents and starts over as new_framebuffer would.
void resize_framebuffer(Framebuffer& framebuffer, std::uint32_t width, std::uint32_t height);

// Records a region, already inside the image, whose pixels the caller has just written.
void record_change(Framebuffer& framebuffer, DirtyRect region);

// The reader's side of the contract: after uploading, forget what changed.
void clear_dirty(Framebuffer& framebuffer);

// Sets the change hook unless one is set already; takes the mutex.
void watch_framebuffer(SharedFramebuffer& shared, const FramebufferChangeHook& hook);

// The writer's side: tells the hook, if any, that new pixels are there; takes the mutex for
// the copy of the hook only.
void announce_change(SharedFramebuffer& shared);

}  // namespace hollesmirn::core::rfb
