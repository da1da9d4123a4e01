// Sections: pixel helpers; the byte reader; tile decoders (raw, solid, packed palette, plain
// RLE, palette RLE); the rectangle's tile loop.
//
// Every decoder is a template over whether it paints: checking is the painting code with the
// stores left out, so both read the bytes the same way.
#include "core/rfb/zrle_tiles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/rfb/pixel_convert.hpp"
#include "core/rfb/pixel_word.hpp"
#include "core/rfb/rfb_numbers.hpp"

namespace hollesmirn::core::rfb {
namespace {

// ---- pixel helpers ------------------------------------------------------------------------------

// A CPIXEL as a painted pixel's word. Loads one byte past it, which is always readable (the
// next byte, or the slack the caller keeps) and is masked away.
inline std::uint32_t load_cpixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return opaque_pixel_word(v);
}

inline void store_pixel(std::uint8_t* dst, std::uint32_t v) { std::memcpy(dst, &v, 4); }

// Fills `count` pixels, four at a time. Up to `room` pixels (room >= count) may be written:
// the pixels after a run are written again by the runs that follow it, so rounding a run up
// to whole vectors is free.
using PixelVector = std::uint32_t __attribute__((vector_size(16)));

inline void fill_pixels(std::uint8_t* dst, std::uint32_t v, std::size_t count, std::size_t room) {
  const PixelVector four = {v, v, v, v};
  std::size_t i = 0;
  for (; i < count && i + 4 <= room; i += 4) {
    std::memcpy(dst + i * 4, &four, sizeof four);
  }
  for (; i < count; ++i) {
    store_pixel(dst + i * 4, v);
  }
}

// ---- the byte reader ----------------------------------------------------------------------------

// Where one tile's pixels go (unused when only checking).
struct Tile {
  std::uint8_t* out;   // top-left pixel of the tile
  std::size_t stride;  // bytes per output row
  std::uint32_t tw;
  std::uint32_t th;
};

// The rectangle's bytes, read front to back, and the first failure.
struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  std::string error;

  [[nodiscard]] std::size_t left() const { return static_cast<std::size_t>(end - p); }

  [[nodiscard]] bool need(std::size_t count) {
    if (left() >= count) {
      return true;
    }
    error = fmt::format("zrle: needed {} more bytes, have {}", count, left());
    return false;
  }

  [[nodiscard]] bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  // RLE run length: bytes are added until one is not 255; the run is that sum plus 1.
  [[nodiscard]] bool run_length(std::uint64_t& run) {
    run = 1;
    for (;;) {
      if (p == end) {
        return need(1);
      }
      const std::uint8_t b = *p++;
      run += b;
      if (b != 255) {
        return true;
      }
    }
  }

  // A palette of `count` CPIXELs, read whole before any index.
  [[nodiscard]] bool palette(std::uint32_t* entries, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!need(3)) {
        return false;
      }
      entries[i] = load_cpixel(p);
      p += 3;
    }
    return true;
  }
};

// ---- tile decoders ------------------------------------------------------------------------------

template <bool Paint>
bool decode_raw(Reader& in, const Tile& t) {
  const std::size_t bytes = std::size_t{t.tw} * t.th * 3;
  if (!in.need(bytes)) {
    return false;
  }
  if constexpr (Paint) {
    // Reads at most 4 bytes past the last row: the next tile bytes, or the caller's slack.
    const PixelRows rows{in.p, std::size_t{t.tw} * 3, t.out, t.stride, t.tw, t.th};
    expand_cpixels(rows);
  }
  in.p += bytes;
  return true;
}

template <bool Paint>
bool decode_solid(Reader& in, const Tile& t) {
  if (!in.need(3)) {
    return false;
  }
  if constexpr (Paint) {
    const std::uint32_t colour = load_cpixel(in.p);
    std::uint8_t* row = t.out;
    for (std::uint32_t r = 0; r < t.th; ++r) {
      fill_pixels(row, colour, t.tw, t.tw);
      row += t.stride;
    }
  }
  in.p += 3;
  return true;
}

// Packed indices, `Bits` per pixel, first pixel in the most significant bits. The palette
// has 1 << Bits entries; those at or above the tile's palette size have a zero alpha byte,
// so AND-ing every looked-up pixel into `valid` finds a bad index without a branch per pixel.
template <bool Paint, unsigned Bits, unsigned... K>
inline void unpack_byte(unsigned byte, const std::uint32_t* palette, std::uint8_t* dst,
                        std::uint32_t& valid, std::integer_sequence<unsigned, K...>) {
  constexpr unsigned kMask = (1u << Bits) - 1;
  ((valid &= palette[(byte >> (8 - Bits * (K + 1))) & kMask],
    Paint ? store_pixel(dst + K * 4, palette[(byte >> (8 - Bits * (K + 1))) & kMask]) : void()),
   ...);
}

template <bool Paint, unsigned Bits>
void unpack_tile(const std::uint8_t* src, std::size_t row_bytes, const Tile& t,
                 const std::uint32_t* palette, std::uint32_t& valid) {
  constexpr unsigned kPerByte = 8 / Bits;
  constexpr unsigned kMask = (1u << Bits) - 1;
  const std::uint32_t whole = t.tw / kPerByte;
  const std::uint32_t tail = t.tw % kPerByte;
  std::uint8_t* row = t.out;
  for (std::uint32_t r = 0; r < t.th; ++r) {
    const std::uint8_t* in = src;
    std::uint8_t* out = row;
    for (std::uint32_t i = 0; i < whole; ++i) {
      unpack_byte<Paint, Bits>(*in++, palette, out, valid,
                               std::make_integer_sequence<unsigned, kPerByte>{});
      if constexpr (Paint) out += kPerByte * 4;  // checking has no target to move along
    }
    if (tail != 0) {
      const unsigned byte = *in;
      for (unsigned k = 0; k < tail; ++k) {
        const std::uint32_t v = palette[(byte >> (8 - Bits * (k + 1))) & kMask];
        if constexpr (Paint) store_pixel(out + k * 4, v);
        valid &= v;
      }
    }
    src += row_bytes;
    if constexpr (Paint) row += t.stride;
  }
}

// The first index not below `count`, in pixel order; only called once one is known to exist.
unsigned first_bad_index(const std::uint8_t* src, std::size_t row_bytes, unsigned bits,
                         const Tile& t, unsigned count) {
  for (std::uint32_t r = 0; r < t.th; ++r) {
    for (std::uint32_t c = 0; c < t.tw; ++c) {
      const std::uint32_t bit = c * bits;
      const unsigned idx =
          (src[r * row_bytes + bit / 8] >> ((8 - ((bit + bits) % 8)) % 8)) & ((1u << bits) - 1);
      if (idx >= count) {
        return idx;
      }
    }
  }
  return 0;
}

template <bool Paint>
bool decode_packed_palette(Reader& in, const Tile& t, unsigned count) {
  std::uint32_t palette[16] = {};  // entries past `count` stay 0: alpha 0 marks them
  if (!in.palette(palette, count)) {
    return false;
  }
  const unsigned bits = count == 2 ? 1 : count <= 4 ? 2 : 4;
  const std::size_t row_bytes = (std::size_t{t.tw} * bits + 7) / 8;
  const std::size_t bytes = row_bytes * t.th;
  if (!in.need(bytes)) {
    return false;
  }
  // With a full palette every index is valid: a check alone has nothing to look at.
  const bool full = count == (1u << bits);
  if (Paint || !full) {
    std::uint32_t valid = kPixelWordAlpha;
    switch (bits) {
      case 1:
        unpack_tile<Paint, 1>(in.p, row_bytes, t, palette, valid);
        break;
      case 2:
        unpack_tile<Paint, 2>(in.p, row_bytes, t, palette, valid);
        break;
      default:
        unpack_tile<Paint, 4>(in.p, row_bytes, t, palette, valid);
        break;
    }
    if ((valid & kPixelWordAlpha) == 0) {
      return in.fail(fmt::format("zrle packed palette idx {} ≥ {}",
                                 first_bad_index(in.p, row_bytes, bits, t, count), count));
    }
  }
  in.p += bytes;
  return true;
}

// Writes runs that may wrap from one tile row to the next.
struct RunWriter {
  std::uint8_t* row;
  std::size_t stride;
  std::uint32_t tw;
  std::uint32_t col = 0;

  void put(std::uint32_t colour, std::uint64_t run) {
    while (run != 0) {
      // The rest of this tile row is written by later runs, so it is room to round into.
      const std::uint32_t room = tw - col;
      const std::uint32_t k = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, room));
      fill_pixels(row + std::size_t{col} * 4, colour, k, room);
      run -= k;
      col += k;
      if (col == tw) {
        col = 0;
        row += stride;
      }
    }
  }
};

template <bool Paint>
bool decode_plain_rle(Reader& in, const Tile& t) {
  const std::uint64_t n = std::uint64_t{t.tw} * t.th;
  RunWriter out{t.out, t.stride, t.tw};
  std::uint64_t pos = 0;
  while (pos < n) {
    if (!in.need(3)) {
      return false;
    }
    const std::uint8_t* colour = in.p;
    in.p += 3;
    std::uint64_t run = 0;
    if (!in.run_length(run)) {
      return false;
    }
    if (pos + run > n) {
      return in.fail(
          fmt::format("zrle plain-rle run {} overruns tile ({}+{} > {})", run, pos, run, n));
    }
    if constexpr (Paint) out.put(load_cpixel(colour), run);
    pos += run;
  }
  return true;
}

template <bool Paint>
bool decode_palette_rle(Reader& in, const Tile& t, unsigned count) {
  std::uint32_t palette[127];
  if (!in.palette(palette, count)) {
    return false;
  }
  const std::uint64_t n = std::uint64_t{t.tw} * t.th;
  RunWriter out{t.out, t.stride, t.tw};
  std::uint64_t pos = 0;
  while (pos < n) {
    if (!in.need(1)) {
      return false;
    }
    const unsigned b = *in.p++;
    const unsigned idx = b & 0x7Fu;
    if (idx >= count) {
      return in.fail(fmt::format("zrle palette-rle idx {} ≥ {}", idx, count));
    }
    std::uint64_t run = 1;
    if ((b & 0x80u) != 0 && !in.run_length(run)) {
      return false;
    }
    if (pos + run > n) {
      return in.fail(fmt::format("zrle palette-rle run {} overruns tile", run));
    }
    if constexpr (Paint) out.put(palette[idx], run);
    pos += run;
  }
  return true;
}

template <bool Paint>
bool decode_tile(Reader& in, const Tile& t) {
  if (!in.need(1)) {
    return false;
  }
  const unsigned subencoding = *in.p++;
  constexpr auto number = [](ZrleSubencoding kind) { return static_cast<unsigned>(kind); };
  if (subencoding == number(ZrleSubencoding::Raw)) {
    return decode_raw<Paint>(in, t);
  }
  if (subencoding == number(ZrleSubencoding::Solid)) {
    return decode_solid<Paint>(in, t);
  }
  if (subencoding <= number(ZrleSubencoding::PackedPaletteLast)) {
    return decode_packed_palette<Paint>(in, t, subencoding);
  }
  if (subencoding == number(ZrleSubencoding::PlainRle)) {
    return decode_plain_rle<Paint>(in, t);
  }
  if (subencoding >= number(ZrleSubencoding::PaletteRleFirst)) {
    return decode_palette_rle<Paint>(in, t, subencoding - number(ZrleSubencoding::PlainRle));
  }
  return in.fail(fmt::format("zrle: reserved subencoding {}", subencoding));
}

// ---- the rectangle's tile loop ------------------------------------------------------------------

// Tiles of 64x64, row of tiles by row of tiles from the top, left to right within a row.
template <bool Paint>
Expected<std::size_t, ZrleError> read_tiles(std::span<const std::uint8_t> bytes, std::uint16_t w,
                                            std::uint16_t h, std::uint8_t* top_left,
                                            std::size_t stride) {
  Reader in{bytes.data(), bytes.data() + bytes.size(), {}};
  for (std::uint32_t ty = 0; ty < h; ty += 64) {
    const std::uint32_t th = std::min<std::uint32_t>(64, h - ty);
    for (std::uint32_t tx = 0; tx < w; tx += 64) {
      std::uint8_t* out = Paint ? top_left + ty * stride + std::size_t{tx} * 4 : nullptr;
      const Tile tile{out, stride, std::min<std::uint32_t>(64, w - tx), th};
      if (!decode_tile<Paint>(in, tile)) {
        return unexpected(ZrleError{std::move(in.error)});
      }
    }
  }
  return static_cast<std::size_t>(in.p - bytes.data());
}

}  // namespace

Expected<std::size_t, ZrleError> check_zrle_tiles(std::span<const std::uint8_t> bytes,
                                                  std::uint16_t w, std::uint16_t h) {
  return read_tiles<false>(bytes, w, h, nullptr, 0);
}

Expected<std::size_t, ZrleError> paint_zrle_tiles(std::span<const std::uint8_t> bytes,
                                                  std::uint16_t w, std::uint16_t h,
                                                  const PixelTarget& target) {
  return read_tiles<true>(bytes, w, h, target.top_left, target.stride);
}

}  // namespace hollesmirn::core::rfb
