#pragma once
// Opaque images (add_opaque_image) of textures kept in window order that land texel for pixel
// on the window are copied into it (glBlitFramebuffer) instead of drawn as textured quads. A
// software GPU then copies a 1080p desktop in about a millisecond, where shading it through
// the toolkit's renderer took several; the pixels are the same as nearest sampling gives.

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "window_input/render/frame_damage.hpp"

namespace hollesmirn::window_input {

// The framebuffer object the copies read their textures through, made at the first copy.
class ImageCopySource {
 public:
  ImageCopySource() = default;
  ~ImageCopySource();
  ImageCopySource(const ImageCopySource&) = delete;
  ImageCopySource& operator=(const ImageCopySource&) = delete;

  [[nodiscard]] std::uint32_t framebuffer();

 private:
  std::uint32_t framebuffer_ = 0;
};

// For as long as it lives, each such image command of `draw_data` runs a copy when the
// toolkit's renderer reaches it, cut to the command's clip rectangle as its quad would be.
class ImageCopies {
 public:
  ImageCopies(ImDrawData& draw_data, ImageCopySource& source);
  ~ImageCopies();
  ImageCopies(const ImageCopies&) = delete;
  ImageCopies& operator=(const ImageCopies&) = delete;

  // What one command copies: the texture's texels from (texel_x, texel_y) to `window`.
  struct Copy {
    ImDrawCmd* command = nullptr;
    const ImDrawData* draw_data = nullptr;
    ImageCopySource* source = nullptr;
    std::uint32_t texture = 0;
    int texel_x = 0;
    int texel_y = 0;
    PixelRect window;
  };

 private:
  std::vector<Copy> copies_;
};

}  // namespace hollesmirn::window_input
