#pragma once
// Textures for the toolkit's renderer: RGBA ones (the logo, a test's picture), and those that
// mirror pixels kept in the window's byte order (pixel_surface.hpp). Create and update them only
// on the UI thread while the runner's GPU context is current (inside the application creator or
// a frame update). A Texture may be dropped on any thread: without the context its deletion
// waits for the UI thread's next frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/util/expected.hpp"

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
  // The GL texture's name, for the draw step's copies.
  [[nodiscard]] std::uint32_t gl_name() const { return name_; }
  // Whether it keeps its texels as blue, green, red, alpha (create_window_order_texture where
  // the GPU has such textures), so that a copy of it into the window moves rows unchanged.
  [[nodiscard]] bool window_order() const { return window_order_; }

 private:
  friend Expected<Texture, TextureError> make_texture(std::uint32_t, std::uint32_t, TextureFilter,
                                                      bool);
  Texture(std::uint32_t name, std::uint32_t width, std::uint32_t height, bool window_order)
      : name_(name), width_(width), height_(height), window_order_(window_order) {}

  std::uint32_t name_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool window_order_ = false;
};

// A texture of width x height; `rgba` holds width*height*4 bytes (rows top first), or is
// empty for undefined contents that later updates fill.
[[nodiscard]] Expected<Texture, TextureError> create_rgba_texture(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
    TextureFilter filter);

// A texture of width x height for pixels in the window's byte order, its contents undefined
// until updated: nearest sampling, alpha read as 1 (never-painted pixels still cover what lies
// under them). Kept as blue, green, red, alpha where the GPU has such textures, so uploads and
// copies move rows as they are; else as RGBA, each upload converted. No damage is recorded:
// its owner (pixel_surface.hpp) tells the draw step what changed.
[[nodiscard]] Expected<Texture, TextureError> create_window_order_texture(std::uint32_t width,
                                                                          std::uint32_t height);

// Pixels in the window's byte order whose rows lie `stride` bytes apart, for the texture's
// rectangle at (x, y) of width × height.
struct WindowOrderRegion {
  const std::uint8_t* pixels = nullptr;  // the rectangle's top-left pixel
  std::size_t stride = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Copies the region into a texture of create_window_order_texture at the same (x, y): one copy
// of its rows by the driver where the texture keeps window order.
[[nodiscard]] Expected<void, TextureError> update_window_order_texture(
    Texture& texture, const WindowOrderRegion& region);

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

// Samples of `texture` read alpha 1 whatever its pixels hold: an image of it drawn opaque
// leaves the window as opaque as it was blended over an opaque background.
void sample_alpha_as_opaque(const Texture& texture);

// Adds `texture` to `painter` as an image over [min, max] drawn without blending: what lies
// under it is replaced, not mixed. For images that cover what is under them anyway (the remote
// desktop over its black panel): a software GPU then shades each covered pixel once and drops
// what was drawn there before, instead of reading and blending it.
void add_opaque_image(ImDrawList& painter, ImTextureID texture, ImVec2 min, ImVec2 max,
                      ImVec2 uv_min, ImVec2 uv_max);

// Whether a draw-list callback is the one add_opaque_image puts before its image.
[[nodiscard]] bool starts_opaque_drawing(ImDrawCallback callback);

// Whether a draw-list callback only sets render state (as add_opaque_image's do), so that the
// same callback in the same place draws the same pixels again.
[[nodiscard]] bool is_render_state_callback(ImDrawCallback callback);

// A part of a texture that got new pixels, in texels.
struct TextureDamage {
  ImTextureID texture = nullptr;
  std::uint32_t texture_width = 0;
  std::uint32_t texture_height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What textures got new pixels since the last call (a new texture counts as wholly new); the
// runner takes it every frame to redraw only where the window shows those pixels.
[[nodiscard]] std::vector<TextureDamage> take_texture_damage();

}  // namespace hollesmirn::window_input
