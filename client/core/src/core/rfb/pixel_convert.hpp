#pragma once
// The pixel copies on the path from the wire to the framebuffer, with vector code where the CPU
// has it: compressed pixels (blue, green, red) and wire pixels (blue, green, red, unused) to
// framebuffer pixels (blue, green, red, 255). Each copies a block of rows in one call, so a tile
// or a rectangle costs one call.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hollesmirn::core::rfb {

// `rows` rows of `count` pixels: source rows start `src_stride` bytes apart, destination rows
// `dst_stride` bytes apart.
struct PixelRows {
  const std::uint8_t* src = nullptr;
  std::size_t src_stride = 0;
  std::uint8_t* dst = nullptr;
  std::size_t dst_stride = 0;
  std::size_t count = 0;
  std::size_t rows = 1;
};

// 3-byte pixels to 4-byte pixels with the fourth byte 255. May read up to 4 bytes past the
// last source pixel of each row (the caller keeps them readable); never writes past a row's
// count * 4 bytes.
void expand_cpixels(const PixelRows& rows);

// Pixels blue, green, red, unused to blue, green, red, 255. Reads and writes exactly
// count * 4 bytes a row.
void bgrx_to_opaque(const PixelRows& rows);

// Every implementation this CPU can run, the one the functions above use last; tests check
// each against the same cases.
struct PixelConvertPath {
  std::string_view name;
  void (*expand_cpixels)(const PixelRows&);
  void (*bgrx_to_opaque)(const PixelRows&);
};
[[nodiscard]] std::vector<PixelConvertPath> pixel_convert_paths();

}  // namespace hollesmirn::core::rfb
