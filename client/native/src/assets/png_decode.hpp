#pragma once
// PNG to 8-bit RGBA pixels, with size limits set before anything is allocated.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/expected.hpp"

namespace hollesmirn::native {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, rows top to bottom
};

struct PngLimits {
  std::uint32_t max_width = 16384;
  std::uint32_t max_height = 16384;
};

// The error is the decoder's own text.
[[nodiscard]] Expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> png,
                                                               PngLimits limits = {});

}  // namespace hollesmirn::native
