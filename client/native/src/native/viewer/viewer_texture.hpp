#pragma once
// Keeping the viewer texture in step with the shared framebuffer: the whole image when the
// texture is missing or of another size, otherwise only the dirty rectangles, straight from
// the framebuffer's rows (no staging copy).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/util/expected.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_pump_stats.hpp"
#include "window_input/render/texture_upload.hpp"

namespace hollesmirn::native {

struct TextureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct UploadPlan {
  enum class Kind : std::uint8_t { None, Whole, Rects };
  Kind kind = Kind::None;
  std::vector<core::rfb::DirtyRect> rects;  // with `rects`: those inside the image, in list order
};

// What the framebuffer asks of a texture of `texture` size (nullopt: no texture yet).
[[nodiscard]] UploadPlan plan_texture_upload(const core::rfb::Framebuffer& framebuffer,
                                             std::optional<TextureSize> texture);

// Why the remote desktop cannot be shown; the texture is then absent.
struct ViewerTextureError {
  window_input::TextureError kind;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t max_side = 0;
  // The text the viewer shows in place of the desktop.
  [[nodiscard]] std::string display_text() const;
};

// Uploads under the framebuffer's mutex, clears its dirty state and stores the upload time in
// `stats` (when given). Needs the GPU context (UI thread, inside a frame).
[[nodiscard]] Expected<void, ViewerTextureError> sync_viewer_texture(
    core::rfb::SharedFramebuffer& shared, std::optional<window_input::Texture>& texture,
    core::rfb::RfbPumpStats* stats);

}  // namespace hollesmirn::native
