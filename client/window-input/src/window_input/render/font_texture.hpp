#pragma once
// The toolkit's font atlas on the GPU as one channel (coverage), read as white with that
// coverage as alpha, as the renderer's own RGBA upload would show it at a quarter of the
// memory; the atlas's pixel copies are freed once uploaded. UI thread, GPU context current.

#include <imgui.h>

#include <cstdint>

namespace hollesmirn::window_input {

// Starts the renderer's shaders and buffers without its RGBA copy of the font atlas. Call
// once after the renderer's init, before its first frame.
[[nodiscard]] bool create_renderer_objects_without_font_texture();

class FontTexture {
 public:
  FontTexture() = default;
  FontTexture(const FontTexture&) = delete;
  FontTexture& operator=(const FontTexture&) = delete;
  ~FontTexture();

  // When the atlas holds pixels not yet on the GPU (or is not built: it is built first),
  // uploads them in place of the last texture and frees them; true when it uploaded.
  bool refresh(ImFontAtlas& atlas);

 private:
  std::uint32_t texture_ = 0;
};

}  // namespace hollesmirn::window_input
