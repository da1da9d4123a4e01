#pragma once
// The tiles of one ZRLE rectangle (RFC 6143 7.7.6) for the one pixel format the client asks
// for, where a compressed pixel (CPIXEL) is 3 bytes blue, green, red. The bytes are already
// inflated; reading them is a pure function with no state.
//
// The same reader either only checks the tiles or also paints them, so an update can be
// checked whole before any of its pixels reaches the screen, and then painted in one pass.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/util/expected.hpp"

namespace hollesmirn::core::rfb {

// A decode failure; the text goes into RfbError::Protocol ("protocol: {}").
struct ZrleError {
  std::string text;
};

// Where a w x h rectangle's pixels go: its top-left pixel and the bytes from row to row. Each
// pixel is painted as the wire's blue, green, red, then 255.
struct PixelTarget {
  std::uint8_t* top_left = nullptr;
  std::size_t stride = 0;
};

// Reads the tiles of a w x h rectangle from the front of `bytes`: the number of bytes they
// took, or the first failure. Up to 16 bytes past the end of `bytes` must be readable (they
// are loaded and masked away, never used).
[[nodiscard]] Expected<std::size_t, ZrleError> check_zrle_tiles(std::span<const std::uint8_t> bytes,
                                                                std::uint16_t w, std::uint16_t h);

// The same, writing every pixel of the rectangle into `target`. On failure the pixels are
// partly written.
[[nodiscard]] Expected<std::size_t, ZrleError> paint_zrle_tiles(std::span<const std::uint8_t> bytes,
                                                                std::uint16_t w, std::uint16_t h,
                                                                const PixelTarget& target);

}  // namespace hollesmirn::core::rfb
