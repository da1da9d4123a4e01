/*
 * Makes and fills OpenGL ES textures for the UI. make_texture allocates storage, and the create
 * and update functions fill regions either as RGBA or in the window's byte order, converting rows
 * when the GPU lacks BGRA textures. RGBA creations and updates are listed as damage, which the UI
 * thread takes each frame; window-order updates are not listed. Texture owns its GL name, and a
 * texture dropped without a current context queues its name for delete_deferred_textures. Each
 * function that binds a texture puts the previous binding back, leaving the toolkit renderer's
 * state as it was.
 */
#include "window_input/render/texture_upload.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <GLES2/gl2ext.h>  // after gl3.h, whose types it uses

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "window_input/render/extension_list.hpp"
#include "window_input/render/window_order_pixels.hpp"

namespace hollesmirn::window_input {

std::string_view texture_error_text(TextureError error) {
  // The return after the switch covers a value outside the enum.
  switch (error) {
    case TextureError::InvalidSize:
      return "texture size or region is out of range";
    case TextureError::TooLarge:
      return "texture is larger than the GPU allows";
    case TextureError::PixelsTooShort:
      return "pixel data is shorter than the image";
    case TextureError::GpuFailure:
      return "the GPU refused the texture";
  }
  return "texture error";
}

namespace {

// Names of textures dropped on a thread without the GPU context (background work that
// replaced a screen holding one); the UI thread deletes them before its next frame.
struct DeferredDeletions {
  std::mutex mutex;
  std::vector<GLuint> names;
};

DeferredDeletions& deferred_deletions() {
  static auto* instance = new DeferredDeletions();  // outlives detached threads at exit
  return *instance;
}

// Beyond this many regions in one frame, a texture counts as wholly new.
constexpr std::size_t kMaxDamageRegions = 256;
// UI thread only, like every texture operation.
std::vector<TextureDamage> g_texture_damage;

void record_damage(const TextureDamage& damage) {
  // Below the cap, each region is listed as it is.
  if (g_texture_damage.size() < kMaxDamageRegions) {
    g_texture_damage.push_back(damage);
    return;
  }
  // Too many to list: the whole texture stands for its regions.
  std::erase_if(g_texture_damage,
                [&](const TextureDamage& listed) { return listed.texture == damage.texture; });
  g_texture_damage.push_back({damage.texture, damage.texture_width, damage.texture_height, 0, 0,
                              damage.texture_width, damage.texture_height});
}

bool gpu_has_bgra_textures() {
  // Read once per process, so the first call needs a current context.
  static const bool has = [] {
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return list != nullptr && extension_listed(list, "GL_EXT_texture_format_BGRA8888");
  }();
  return has;
}

// Without BGRA textures: the region's rows turned to RGBA a band at a time through a small
// buffer, so that a whole 4K desktop does not take 32 MiB for it.
void upload_converted(const WindowOrderRegion& region) {
  constexpr std::size_t kBandBytes = 256 * 1024;
  // Example: width 3840 gives 15360 bytes a row and 17 rows a band, a buffer of 261120 bytes. A
  // row wider than the band still gets one row through the max.
  const std::size_t row_bytes = static_cast<std::size_t>(region.width) * 4U;
  const std::uint32_t band_rows =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandBytes / row_bytes));
  // A region shorter than a band takes only its own rows.
  std::vector<std::uint8_t> band(static_cast<std::size_t>(std::min(band_rows, region.height)) *
                                 row_bytes);
  // The band is packed with no gap between rows, so the source stride does not apply here.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  for (std::uint32_t y = 0; y < region.height; y += band_rows) {
    // The last band may hold fewer rows.
    const std::uint32_t rows = std::min(band_rows, region.height - y);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint8_t* from = region.pixels + static_cast<std::size_t>(y + r) * region.stride;
      swap_red_and_blue(from, band.data() + r * row_bytes, region.width);
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(region.x),
                    static_cast<GLint>(region.y + y), static_cast<GLsizei>(region.width),
                    static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, band.data());
  }
}

GLuint gl_name(const Texture& texture) { return static_cast<GLuint>(texture.gl_name()); }

// The renderer turns blending on again with its other state (ImDrawCallback_ResetRenderState).
void blending_off(const ImDrawList* /*painter*/, const ImDrawCmd* /*command*/) {
  glDisable(GL_BLEND);
}

}  // namespace

Texture::~Texture() {
  // A moved-from texture has name 0 and owns nothing.
  if (name_ == 0) return;
  const GLuint name = name_;
  // A context is current on this thread, so the name is deleted now; otherwise it is queued under
  // the lock.
  if (SDL_GL_GetCurrentContext() != nullptr) {
    glDeleteTextures(1, &name);
    return;
  }
  auto& deferred = deferred_deletions();
  std::lock_guard lock(deferred.mutex);
  deferred.names.push_back(name);
}

// Must run with the context current. Names are swapped out under the lock and deleted outside it,
// so threads dropping textures do not wait on GL. Returns how many were deleted.
std::size_t delete_deferred_textures() {
  std::vector<GLuint> names;
  {
    auto& deferred = deferred_deletions();
    std::lock_guard lock(deferred.mutex);
    names.swap(deferred.names);
  }
  if (!names.empty()) glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
  return names.size();
}

Texture::Texture(Texture&& other) noexcept
    : name_(std::exchange(other.name_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      window_order_(std::exchange(other.window_order_, false)) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) {
    // The old contents move into `dropped`, whose destructor frees the old name, directly or
    // deferred, at the end of the block once the other's fields are taken.
    Texture dropped(std::move(*this));
    name_ = std::exchange(other.name_, 0);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    window_order_ = std::exchange(other.window_order_, false);
  }
  return *this;
}

ImTextureID Texture::imgui_id() const {
  // The OpenGL3 renderer reads its texture name back out of the id.
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name_));
}

std::vector<TextureDamage> take_texture_damage() {
  std::vector<TextureDamage> taken;
  // The swap hands over the list and leaves an empty one for the next frame.
  taken.swap(g_texture_damage);
  return taken;
}

void sample_alpha_as_opaque(const Texture& texture) {
  GLint previous = 0;
  // The binding is saved and put back so the renderer's bound texture is unchanged. Alpha then
  // samples as 1 whatever the fourth byte holds.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, gl_name(texture));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void add_opaque_image(ImDrawList& painter, ImTextureID texture, ImVec2 min, ImVec2 max,
                      ImVec2 uv_min, ImVec2 uv_max) {
  // Only this image's quad sits between the two callbacks, so only it draws with blending off and
  // its alpha is never mixed in.
  painter.AddCallback(blending_off, nullptr);
  painter.AddImage(texture, min, max, uv_min, uv_max, IM_COL32_WHITE);
  painter.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// Lets a caller spot the callbacks that add_opaque_image puts into a list.
bool starts_opaque_drawing(ImDrawCallback callback) { return callback == blending_off; }

bool is_render_state_callback(ImDrawCallback callback) {
  return callback == blending_off || callback == ImDrawCallback_ResetRenderState;
}

std::uint32_t max_texture_size() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  // A zero or negative answer gives 0, which makes make_texture refuse every size as TooLarge.
  return size > 0 ? static_cast<std::uint32_t>(size) : 0U;
}

Expected<Texture, TextureError> make_texture(std::uint32_t width, std::uint32_t height,
                                             TextureFilter filter, bool window_order) {
  // Refused before any GL call.
  if (width == 0 || height == 0) {
    return unexpected(TextureError::InvalidSize);
  }
  const std::uint32_t limit = max_texture_size();
  if (width > limit || height > limit) {
    return unexpected(TextureError::TooLarge);
  }
  // Old errors are drained so the check after glTexImage2D sees only this allocation.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) {
    return unexpected(TextureError::GpuFailure);
  }
  // Wrapped at once, so the error return below frees the name through the destructor.
  Texture texture(name, width, height, window_order);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLint gl_filter = filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // For window order, both the internal format and the data format are GL_BGRA_EXT, as that
  // extension requires. Otherwise the storage is GL_RGBA8. A null pointer allocates without
  // filling.
  const GLenum format = window_order ? GL_BGRA_EXT : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, 0, window_order ? GL_BGRA_EXT : GL_RGBA8, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, format, GL_UNSIGNED_BYTE, nullptr);
  const GLenum error = glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (error != GL_NO_ERROR) {
    return unexpected(TextureError::GpuFailure);
  }
  return texture;
}

Expected<Texture, TextureError> create_rgba_texture(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> rgba,
                                                    TextureFilter filter) {
  // Taken in 64 bits so a 65536 × 65536 image cannot wrap.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4U;
  // An empty span asks for storage only. A nonempty span shorter than the image is refused.
  if (!rgba.empty() && rgba.size() < bytes) {
    return unexpected(TextureError::PixelsTooShort);
  }
  auto texture = make_texture(width, height, filter, false);
  if (!texture) return texture;
  // The whole texture counts as damaged even when no pixels are given.
  record_damage({texture->imgui_id(), width, height, 0, 0, width, height});
  if (rgba.empty()) return texture;
  auto filled = update_rgba_texture(*texture, {rgba, width, 0, 0, width, height});
  if (!filled) return unexpected(filled.error());
  return texture;
}

Expected<Texture, TextureError> create_window_order_texture(std::uint32_t width,
                                                            std::uint32_t height) {
  // Window order is used only where BGRA textures exist. Otherwise the texture is RGBA and each
  // update converts its rows.
  auto texture = make_texture(width, height, TextureFilter::Nearest, gpu_has_bgra_textures());
  if (texture) sample_alpha_as_opaque(*texture);
  return texture;
}

Expected<void, TextureError> update_window_order_texture(Texture& texture,
                                                         const WindowOrderRegion& region) {
  // GL_UNPACK_ROW_LENGTH counts pixels, so the stride must be whole pixels and hold at least a
  // row: a stride of 7681 bytes is refused.
  if (!texture.valid() || region.width == 0 || region.height == 0 || region.stride % 4 != 0 ||
      region.stride / 4 < region.width) {
    return unexpected(TextureError::InvalidSize);
  }
  // Summed in 64 bits so an x near the top of the range cannot wrap past the check.
  const std::uint64_t right = static_cast<std::uint64_t>(region.x) + region.width;
  const std::uint64_t bottom = static_cast<std::uint64_t>(region.y) + region.height;
  if (right > texture.width() || bottom > texture.height()) {
    return unexpected(TextureError::InvalidSize);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, gl_name(texture));
  // Rows of 4-byte pixels start at 4-byte boundaries, which this alignment allows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (texture.window_order()) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(region.stride / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(region.x), static_cast<GLint>(region.y),
                    static_cast<GLsizei>(region.width), static_cast<GLsizei>(region.height),
                    GL_BGRA_EXT, GL_UNSIGNED_BYTE, region.pixels);
    // Reset to 0, so later uploads that pass packed rows are read correctly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    upload_converted(region);
  }
  const GLenum error = glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (error != GL_NO_ERROR) {
    return unexpected(TextureError::GpuFailure);
  }
  return {};
}

Expected<void, TextureError> update_rgba_texture(Texture& texture, const RgbaRegion& region) {
  if (!texture.valid() || region.width == 0 || region.height == 0) {
    return unexpected(TextureError::InvalidSize);
  }
  const std::uint64_t right = static_cast<std::uint64_t>(region.x) + region.width;
  const std::uint64_t bottom = static_cast<std::uint64_t>(region.y) + region.height;
  // The region must also lie inside the source image's rows.
  if (right > texture.width() || bottom > texture.height() || right > region.image_width) {
    return unexpected(TextureError::InvalidSize);
  }
  // Last byte read: the region's bottom-right pixel.
  const std::uint64_t needed = ((bottom - 1) * region.image_width + right) * 4U;
  if (region.image.size() < needed) {
    return unexpected(TextureError::PixelsTooShort);
  }
  const std::uint64_t offset =
      (static_cast<std::uint64_t>(region.y) * region.image_width + region.x) * 4U;
  while (glGetError() != GL_NO_ERROR) {
  }
  // Listed before the upload, so the region is damaged even when the upload fails.
  record_damage({texture.imgui_id(), texture.width(), texture.height(), region.x, region.y,
                 region.width, region.height});
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, gl_name(texture));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Each row step skips over the image's columns outside the region.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(region.image_width));
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(region.x), static_cast<GLint>(region.y),
                  static_cast<GLsizei>(region.width), static_cast<GLsizei>(region.height), GL_RGBA,
                  GL_UNSIGNED_BYTE, region.image.data() + offset);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const GLenum error = glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (error != GL_NO_ERROR) {
    return unexpected(TextureError::GpuFailure);
  }
  return {};
}

}  // namespace hollesmirn::window_input
