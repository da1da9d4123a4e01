#pragma once
// Pixels the program keeps and changes over time (the remote desktop), in the window's own byte
// order: blue, green, red, then a byte the window does not show. The program hands them over as
// a PixelSource: the pixels behind its lock and what changed since the draw step last looked.
// The draw step (frame_draw.hpp) moves what changed to where the frame shows it: straight into
// the window where the window system reads the program's pages itself (frame_present.hpp), else
// into the surface's GPU texture, from which copies (frame_images.hpp) and scaled images are
// drawn. UI thread only, GPU context current; a surface may be dropped on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "base/util/expected.hpp"
#include "window_input/render/pixel_rect.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::window_input {

struct SourcePixels {
  const std::uint8_t* data = nullptr;  // the top-left pixel, at the start of its pages
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes from row to row
  int segment_id = -1;     // the System V segment that starts at `data`, or -1
};

// What changed since the source was last read.
struct SourceChanges {
  bool whole = false;            // every pixel (new pixels, a new size)
  std::vector<PixelRect> rects;  // else these, inside the pixels
  [[nodiscard]] bool none() const { return !whole && rects.empty(); }
};

class PixelSource {
 public:
  virtual ~PixelSource() = default;
  using Use = std::function<void(const SourcePixels&, const SourceChanges&)>;
  // Calls `use` once with the pixels held still (no writer changes them meanwhile) and what
  // changed since the last call, which is then forgotten; not at all while there are no pixels.
  virtual void take_changes(const Use& use) = 0;
};

class PixelSurface {
 public:
  explicit PixelSurface(std::shared_ptr<PixelSource> source) : source_(std::move(source)) {}

  [[nodiscard]] PixelSource& source() { return *source_; }

  // The texture for a width × height source, made when missing or of another size (its pixels
  // then come with the next upload).
  [[nodiscard]] Expected<const Texture*, TextureError> texture_for(std::uint32_t width,
                                                                   std::uint32_t height);
  // The texture, or none before the first upload.
  [[nodiscard]] const Texture* texture() const { return texture_ ? &*texture_ : nullptr; }

  // Brings the texture up to `pixels`: what changed now, and what went straight to the window
  // before. Returns the rectangles uploaded, in the source's pixels. On failure the texture is
  // gone, so that the next upload starts over whole.
  [[nodiscard]] Expected<std::vector<PixelRect>, TextureError> upload(const SourcePixels& pixels,
                                                                      const SourceChanges& changes);

  // What changed went straight to the window: the texture no longer shows it.
  void note_stale(const SourceChanges& changes);

  // Why the last upload failed, until one succeeds: the owner shows it in place of the pixels.
  [[nodiscard]] std::optional<TextureError> failure() const { return failure_; }

 private:
  std::shared_ptr<PixelSource> source_;
  std::optional<Texture> texture_;
  // What the texture lacks, in the source's pixels (kept few: beyond that, their bounds).
  std::vector<PixelRect> stale_;
  bool stale_whole_ = true;
  std::optional<TextureError> failure_;
};

}  // namespace hollesmirn::window_input
