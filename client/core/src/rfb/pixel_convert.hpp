#pragma once
// The pixel copies on the path from the wire to the texture, with vector code where the CPU
// has it: compressed pixels (blue, green, red) to wire pixels (blue, green, red, 255) or
// straight to framebuffer pixels (red, green, blue, 255), and wire pixels to framebuffer
// pixels.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hollesmirn::core {

// `count` 3-byte pixels from `src` to 4-byte pixels at `dst` with the fourth byte 255. May read
// up to 4 bytes past the last source pixel (the caller keeps them readable); never writes
// past dst + count * 4.
void expand_cpixels(const std::uint8_t* src, std::uint8_t* dst, std::size_t count);

// The same with red and blue swapped: 3-byte pixels blue, green, red to red, green, blue, 255.
// Same read and write bounds.
void cpixels_to_rgba(const std::uint8_t* src, std::uint8_t* dst, std::size_t count);

// `count` pixels blue, green, red, unused to red, green, blue, 255. Reads and writes exactly
// count * 4 bytes.
void bgrx_to_rgba(const std::uint8_t* src, std::uint8_t* dst, std::size_t count);

// Every implementation this CPU can run, the one the functions above use last; tests check
// each against the same cases.
struct PixelConvertPath {
  std::string_view name;
  void (*expand_cpixels)(const std::uint8_t*, std::uint8_t*, std::size_t);
  void (*cpixels_to_rgba)(const std::uint8_t*, std::uint8_t*, std::size_t);
  void (*bgrx_to_rgba)(const std::uint8_t*, std::uint8_t*, std::size_t);
};
[[nodiscard]] std::vector<PixelConvertPath> pixel_convert_paths();

}  // namespace hollesmirn::core
