/*
 * Rasterizes single glyphs with stb_truetype for atlas growth, matching how the atlas builder
 * packs oversampled glyphs. builtin_face_file maps a face to its embedded file, and builtin_face
 * parses all three once and serves them to any thread. draw_glyph returns the advance, the
 * coverage bytes and the glyph box in pixels relative to the pen.
 */
#include "native/ui/kit/fonts_glyph_raster.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "native/assets/embedded_assets.hpp"

namespace hollesmirn::native::ui {

std::span<const std::uint8_t> builtin_face_file(FontFace face) {
  switch (face) {
    case FontFace::Bold:
      return assets::dejavu_sans_bold();
    case FontFace::Oblique:
      return assets::dejavu_sans_oblique();
    case FontFace::Regular:
      break;
  }
  return assets::dejavu_sans();
}

GlyphCoverage draw_glyph(const stbtt_fontinfo& font, int glyph, float pixel_height,
                         int oversample_x, int oversample_y) {
  // The prefilter takes oversampling from 1 to 8; any other value is clamped into that range.
  oversample_x = std::clamp(oversample_x, 1, 8);
  oversample_y = std::clamp(oversample_y, 1, 8);
  const float scale = stbtt_ScaleForPixelHeight(&font, pixel_height);
  int advance = 0;
  int left_bearing = 0;
  stbtt_GetGlyphHMetrics(&font, glyph, &advance, &left_bearing);
  GlyphCoverage drawn;
  drawn.advance = scale * static_cast<float>(advance);
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  const float scale_x = scale * static_cast<float>(oversample_x);
  const float scale_y = scale * static_cast<float>(oversample_y);
  stbtt_GetGlyphBitmapBoxSubpixel(&font, glyph, scale_x, scale_y, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
  // An empty box, such as a space, returns only the advance with width 0, which takes no cell in
  // the texture.
  if (x1 <= x0 || y1 <= y0) return drawn;
  // As the builder packs it: the oversampled box widened by the filter's reach.
  drawn.width = x1 - x0 + oversample_x - 1;
  drawn.height = y1 - y0 + oversample_y - 1;
  drawn.coverage.assign(static_cast<std::size_t>(drawn.width) * drawn.height, 0);
  float shift_x = 0.0f;
  float shift_y = 0.0f;
  stbtt_MakeGlyphBitmapSubpixelPrefilter(&font, drawn.coverage.data(), drawn.width, drawn.height,
                                         drawn.width, scale_x, scale_y, 0.0f, 0.0f, oversample_x,
                                         oversample_y, &shift_x, &shift_y, glyph);
  const float across = 1.0f / static_cast<float>(oversample_x);
  const float down = 1.0f / static_cast<float>(oversample_y);
  // Texel coordinates are scaled back to pixels: x0 = -3 at oversample 3 gives -1, plus the
  // filter's shift.
  drawn.x0 = static_cast<float>(x0) * across + shift_x;
  drawn.y0 = static_cast<float>(y0) * down + shift_y;
  drawn.x1 = static_cast<float>(x0 + drawn.width) * across + shift_x;
  drawn.y1 = static_cast<float>(y0 + drawn.height) * down + shift_y;
  return drawn;
}

const stbtt_fontinfo& builtin_face(FontFace face) {
  // A function-local static is initialized once even when the UI thread and the glyph maker thread
  // call at the same time; the array index relies on Regular, Bold and Oblique being 0, 1 and 2.
  static const auto infos = [] {
    std::array<stbtt_fontinfo, 3> loaded{};
    for (FontFace each : {FontFace::Regular, FontFace::Bold, FontFace::Oblique}) {
      const std::span<const std::uint8_t> data = builtin_face_file(each);
      stbtt_InitFont(&loaded[static_cast<std::size_t>(each)], data.data(),
                     stbtt_GetFontOffsetForIndex(data.data(), 0));
    }
    return loaded;
  }();
  return infos[static_cast<std::size_t>(face)];
}

bool builtin_face_has(FontFace face, unsigned int character) {
  return stbtt_FindGlyphIndex(&builtin_face(face), static_cast<int>(character)) != 0;
}

}  // namespace hollesmirn::native::ui
