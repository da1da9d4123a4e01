#pragma once
// The copies of a frame (frame_images.hpp) carried out by the GPU: each copy's command, when the
// toolkit's renderer reaches it, copies the surface's texels from its texture into the window
// (glBlitFramebuffer), cut to the command's clip rectangle as a quad of it would be. A software
// GPU moves a 1080p desktop so in about a millisecond, where shading it as a textured quad took
// several. Copies the window system takes straight from the program's pages draw nothing here.

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "window_input/render/frame_images.hpp"
#include "window_input/render/pixel_rect.hpp"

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

// For as long as it lives, each copy command of `draw_data` runs its copy when the toolkit's
// renderer reaches it: from its surface's texture, or nothing for a surface in `put_straight`
// (the window system has those pixels already).
class ImageCopies {
 public:
  ImageCopies(ImDrawData& draw_data, const FrameImages& images, ImageCopySource& source,
              const std::vector<const PixelSurface*>& put_straight);
  ~ImageCopies();
  ImageCopies(const ImageCopies&) = delete;
  ImageCopies& operator=(const ImageCopies&) = delete;

  // What one command copies: the texture's texels from (texel_x, texel_y) to `window`.
  struct Copy {
    ImDrawCmd* command = nullptr;
    void* marker = nullptr;  // the command's own data, put back afterwards
    const ImDrawData* draw_data = nullptr;
    ImageCopySource* source = nullptr;
    std::uint32_t texture = 0;
    int texel_x = 0;
    int texel_y = 0;
    PixelRect window;
  };

 private:
  std::vector<Copy> copies_;
  ImDrawCallback marker_ = nullptr;
};

}  // namespace hollesmirn::window_input
