#pragma once
// Glyphs the program added to a font atlas already on the GPU, waiting to be uploaded before
// the next frame: the toolkit's atlas keeps no pixels once uploaded, so new glyphs travel as
// their own coverage at their place in the texture.

#include <cstdint>
#include <vector>

namespace hollesmirn::window_input {

struct FontAtlasPatch {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width * height bytes, rows top first
};

struct FontAtlasPatches {
  // The height the texture must have before the patches go in; it only grows, and the rows
  // it gains start empty. 0: the height the atlas was built with.
  int texture_height = 0;
  std::vector<FontAtlasPatch> glyphs;

  [[nodiscard]] bool empty() const { return texture_height == 0 && glyphs.empty(); }
};

}  // namespace hollesmirn::window_input
