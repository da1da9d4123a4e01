#pragma once
// One glyph drawn as the toolkit's atlas builder draws its glyphs (stb_truetype, oversampled
// across and filtered back to the pixel grid), with the box and advance the builder would give
// it, so a glyph added to a built atlas looks like the ones built into it. Pure: any thread.

#include <stb_truetype.h>

#include <cstdint>
#include <span>
#include <vector>

#include "native/ui/kit/fonts.hpp"

namespace hollesmirn::native::ui {

struct GlyphCoverage {
  int width = 0;  // 0 × 0: nothing to draw (a space), only the advance
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width * height bytes, rows top first
  // The drawn box from the pen on the baseline, y down, in pixels of the font's size.
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float advance = 0.0f;
};

// `glyph` (an index into `font`) at `pixel_height`, drawn `oversample_x` × `oversample_y` times
// finer and filtered back.
[[nodiscard]] GlyphCoverage draw_glyph(const stbtt_fontinfo& font, int glyph, float pixel_height,
                                       int oversample_x, int oversample_y);

// The built-in DejaVu face's file, in the program's image.
[[nodiscard]] std::span<const std::uint8_t> builtin_face_file(FontFace face);

// The built-in DejaVu face, read in place from the program's image.
[[nodiscard]] const stbtt_fontinfo& builtin_face(FontFace face);

// Whether the built-in face has a glyph of its own for `character`.
[[nodiscard]] bool builtin_face_has(FontFace face, unsigned int character);

}  // namespace hollesmirn::native::ui
