#pragma once
// 8-bit RGBA pixels to a PNG file, for images copied on this desktop.

#include <cstdint>
#include <string>
#include <vector>

#include "base/util/expected.hpp"
#include "native/assets/png_decode.hpp"

namespace hollesmirn::native {

// Replaces `out` with the PNG file. Fails (the encoder's text) for an empty image or pixels
// that do not cover width × height.
[[nodiscard]] Expected<void, std::string> encode_png(std::vector<std::uint8_t>& out,
                                                     const RgbaImage& image);

}  // namespace hollesmirn::native
