#pragma once
// One ZRLE rectangle decoded on its own into a buffer of its own, then copied into a
// framebuffer: the plain path the tests, fuzzer and benchmarks hold the update decoder
// (which paints straight into the framebuffer) against. Same state, inflater and tiles.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/util/expected.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/pixel_convert.hpp"
#include "core/rfb/zrle_decoder.hpp"
#include "core/rfb/zrle_tiles.hpp"

namespace hollesmirn::core::rfb {

// One decoded rectangle: `pixels` holds exactly w * h * 4 bytes, row-major without padding,
// each pixel blue, green, red, unused (the fourth byte is never read).
struct DecodedRect {
  PixelBuffer pixels;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
};

// Copies the visible part of `rect` (clipped to the image) as blue, green, red, 255 and
// records the clipped region; a rectangle with nothing visible changes nothing.
inline void blit_decoded_rect(Framebuffer& fb, const DecodedRect& rect) {
  const std::uint32_t right = std::min<std::uint32_t>(std::uint32_t{rect.x} + rect.w, fb.width);
  const std::uint32_t bottom = std::min<std::uint32_t>(std::uint32_t{rect.y} + rect.h, fb.height);
  if (right <= rect.x || bottom <= rect.y) {
    return;
  }
  const std::uint32_t cw = right - rect.x;
  const std::uint32_t ch = bottom - rect.y;
  // A rectangle whose buffer does not match its size would read out of bounds: refuse it.
  if (rect.pixels.size() != std::size_t{rect.w} * rect.h * 4) {
    return;
  }
  const std::size_t dst_stride = std::size_t{fb.width} * 4;
  bgrx_to_opaque(
      PixelRows{rect.pixels.data(), std::size_t{rect.w} * 4,
                fb.pixels.data() + std::size_t{rect.y} * dst_stride + std::size_t{rect.x} * 4,
                dst_stride, cw, ch});
  record_change(fb, DirtyRect{rect.x, rect.y, cw, ch});
}

// Decodes one ZRLE rectangle: `compressed` is the payload after its 4-byte length. Every
// pixel of the result is blue, green, red, 255. A failure leaves the state as it stands.
inline Expected<DecodedRect, ZrleError> decode_zrle_rect(ZrleState& state, std::uint16_t x,
                                                         std::uint16_t y, std::uint16_t w,
                                                         std::uint16_t h,
                                                         std::span<const std::uint8_t> compressed) {
  if (compressed.size() > kMaxZrlePayloadBytes) {
    return unexpected(ZrleError{"zrle: payload of " + std::to_string(compressed.size()) +
                                " bytes exceeds the " + std::to_string(kMaxZrlePayloadBytes) +
                                " cap"});
  }
  if (!framebuffer_size_allowed(w, h)) {
    return unexpected(ZrleError{"zrle: rectangle " + std::to_string(w) + "x" + std::to_string(h) +
                                " exceeds the " + std::to_string(kMaxFramebufferPixels) +
                                "-pixel cap"});
  }
  // Bytes beyond what this rectangle can read are refused; bytes left over from earlier
  // rectangles (never more than those could read) are let stand.
  const std::uint64_t ceiling =
      std::max<std::uint64_t>(zrle_max_rect_bytes(w, h), state.pending.size());
  if (auto inflated = inflate_into_pending(state, compressed, ceiling, kZrleMinFreeRoom);
      !inflated) {
    if (!inflated.error().over_ceiling) return unexpected(ZrleError{inflated.error().text});
    return unexpected(ZrleError{"zrle: inflated data exceeds the " + std::to_string(ceiling) +
                                " bytes a " + std::to_string(w) + "x" + std::to_string(h) +
                                " rectangle can use"});
  }

  DecodedRect rect;
  rect.x = x;
  rect.y = y;
  rect.w = w;
  rect.h = h;
  if (w == 0 || h == 0) {
    return rect;
  }
  // Every pixel is written by its tile, so the buffer is not zero-filled first.
  rect.pixels.resize(std::size_t{w} * h * 4);
  auto read = paint_zrle_tiles({state.pending.data(), state.pending.size()}, w, h,
                               PixelTarget{rect.pixels.data(), std::size_t{w} * 4});
  if (!read) {
    return unexpected(std::move(read).error());
  }
  state.pending.consume(*read);
  return rect;
}

}  // namespace hollesmirn::core::rfb
