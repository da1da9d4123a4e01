#pragma once
// RGBA textures for the toolkit's renderer. Create and update them only on the UI thread
// while the runner's GPU context is current (inside the application creator or a frame
// update). A Texture may be dropped on any thread: without the context its deletion waits
// for the UI thread's next frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <imgui.h>

#include "util/expected.hpp"

namespace hollesmirn::window_input {

enum class TextureFilter : std::uint8_t { Linear, Nearest };

enum class TextureError : std::uint8_t { InvalidSize, TooLarge, PixelsTooShort, GpuFailure };
std::string_view texture_error_text(TextureError error);

class Texture {
 public:
  Texture() = default;
  ~Texture();
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  [[nodiscard]] bool valid() const { return name_ != 0; }
  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  // For ImGui::Image and ImDrawList::AddImage.
  [[nodiscard]] ImTextureID imgui_id() const;

 private:
  friend Expected<Texture, TextureError> create_rgba_texture(std::uint32_t, std::uint32_t,
                                                             std::span<const std::uint8_t>,
                                                             TextureFilter);
  Texture(std::uint32_t name, std::uint32_t width, std::uint32_t height)
      : name_(name), width_(width), height_(height) {}

  std::uint32_t name_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// A texture of width x height; `rgba` holds width*height*4 bytes (rows top first), or is
// empty for undefined contents that later updates fill.
[[nodiscard]] Expected<Texture, TextureError> create_rgba_texture(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
    TextureFilter filter);

// A region of a larger RGBA image: the rectangle (x, y, width, height) of an image whose
// rows are `image_width` pixels wide, `image` holding the whole image.
struct RgbaRegion {
  std::span<const std::uint8_t> image;
  std::uint32_t image_width = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Copies the region into the texture at the same (x, y).
[[nodiscard]] Expected<void, TextureError> update_rgba_texture(Texture& texture,
                                                               const RgbaRegion& region);

// Deletes the textures that were dropped on threads without the GPU context; the runner
// calls it on the UI thread before each frame. Returns how many were deleted.
std::size_t delete_deferred_textures();

// The GPU's largest texture side (GL_MAX_TEXTURE_SIZE).
[[nodiscard]] std::uint32_t max_texture_size();

// Counts texture creations and updates: a frame whose draw lists repeat the last ones still
// shows new pixels when this moved.
[[nodiscard]] std::uint64_t texture_content_generation();

}  // namespace hollesmirn::window_input
