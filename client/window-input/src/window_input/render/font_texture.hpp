#pragma once
// The toolkit's font atlas on the GPU as one channel (coverage), read as white with that
// coverage as alpha, as the renderer's own RGBA upload would show it at a quarter of the
// memory; the atlas's pixel copies are freed once uploaded. Glyphs added to the built atlas
// arrive as patches: the texture grows on the GPU to take them, and only their pixels are
// uploaded. UI thread, GPU context current.

#include <imgui.h>

#include <cstdint>

#include "window_input/shared/font_atlas_patches.hpp"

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
  // uploads them in place of the last texture and frees them; then grows the texture to the
  // patches' height and uploads their glyphs, which it empties. True when anything changed.
  bool refresh(ImFontAtlas& atlas, FontAtlasPatches& patches);

 private:
  bool upload_atlas(ImFontAtlas& atlas);
  void grow(ImFontAtlas& atlas, int height);

  std::uint32_t texture_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace hollesmirn::window_input
