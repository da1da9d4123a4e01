// Feeds up to four rectangles through one ZRLE state. The first input byte picks how the
// rest is used: as compressed bytes straight from the input (the inflater's error paths), or
// wrapped into stored zlib blocks so the tile decoder sees the input bytes as they are.
// The same rectangles then go through the pump's whole-update path as one update: whenever
// the rectangle-by-rectangle path decodes them all, the update path must paint the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "../tests/zrle_rect_decoder.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/update_decoder.hpp"
#include "core/rfb/zrle_decoder.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Non-final stored deflate blocks carrying `data`; the first piece opens the zlib stream.
Bytes stored_piece(std::span<const std::uint8_t> data, bool first) {
  Bytes out;
  if (first) out.insert(out.end(), {0x78, 0x01});
  do {
    const std::size_t n = std::min<std::size_t>(data.size(), 65535);
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    out.insert(out.end(),
               {0x00, static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                static_cast<std::uint8_t>(nlen), static_cast<std::uint8_t>(nlen >> 8)});
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
  } while (!data.empty());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::core;
  if (size < 1) return 0;
  const bool stored = (data[0] & 1) != 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);

  struct Piece {
    std::uint16_t x, y, w, h;
    Bytes payload;
  };
  std::vector<Piece> pieces;
  for (int i = 0; i < 4 && rest.size() >= 6; ++i) {
    const auto x = static_cast<std::uint16_t>(rest[0] % 150);
    const auto y = static_cast<std::uint16_t>(rest[1] % 80);
    const auto w = static_cast<std::uint16_t>(rest[2] % 140);
    const auto h = static_cast<std::uint16_t>(rest[3] % 70);
    const std::size_t len = std::min<std::size_t>(rest.size() - 6, rest[4] | (rest[5] << 8));
    const auto body = rest.subspan(6, len);
    rest = rest.subspan(6 + len);
    pieces.push_back(
        {x, y, w, h, stored ? stored_piece(body, i == 0) : Bytes(body.begin(), body.end())});
  }

  rfb::ZrleState state = rfb::new_zrle_state();
  rfb::Framebuffer fb = rfb::new_framebuffer(200, 100);
  for (const Piece& p : pieces) {
    auto rect = rfb::decode_zrle_rect(state, p.x, p.y, p.w, p.h, p.payload);
    if (!rect) {
      if (rect.error().text.empty()) std::abort();
      return 0;
    }
    if (rect->pixels.size() != std::size_t{p.w} * p.h * 4 || rect->x != p.x || rect->w != p.w) {
      std::abort();
    }
    for (std::size_t at = 3; at < rect->pixels.size(); at += 4) {
      if (rect->pixels[at] != 0xFF) std::abort();
    }
    if (state.pending.size() > rfb::zrle_max_rect_bytes(139, 69) + 65536) std::abort();
    rfb::blit_decoded_rect(fb, *rect);
  }

  // The pump admits only rectangles inside the framebuffer; the blit above also clips.
  for (const Piece& p : pieces) {
    if (!rfb::rect_inside(200, 100, p.x, p.y, p.w, p.h)) return 0;
  }
  rfb::UpdateDecoder decoder;
  decoder.begin();
  for (const Piece& p : pieces) {
    decoder.add_zrle(p.x, p.y, p.w, p.h);
    if (!decoder.add_compressed(p.payload)) std::abort();
  }
  if (!decoder.finish()) std::abort();
  rfb::Framebuffer painted = rfb::new_framebuffer(200, 100);
  decoder.paint(painted);
  if (!std::equal(painted.pixels.begin(), painted.pixels.end(), fb.pixels.begin(),
                  fb.pixels.end()) ||
      painted.dirty_rects != fb.dirty_rects) {
    std::abort();
  }
  return 0;
}
