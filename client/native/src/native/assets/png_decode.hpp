#pragma once
// PNG to 8-bit RGBA pixels, with size limits set before anything is allocated. The header can
// be read alone, so a caller can refuse an image by its size before decoding it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/util/expected.hpp"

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

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  [[nodiscard]] std::uint64_t pixels() const { return std::uint64_t{width} * height; }
};

// The errors are the decoder's own texts.
[[nodiscard]] Expected<PngSize, std::string> read_png_size(std::span<const std::uint8_t> png,
                                                           PngLimits limits = {});
[[nodiscard]] Expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> png,
                                                               PngLimits limits = {});
// Decodes the whole image row by row into one row's room, keeping nothing: whether the file
// is a PNG that decodes, at the memory cost of a row.
[[nodiscard]] Expected<PngSize, std::string> check_png_decodes(std::span<const std::uint8_t> png,
                                                               PngLimits limits = {});

}  // namespace hollesmirn::native
