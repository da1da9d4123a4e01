// Sections: pending bytes; pixel helpers; tile decoders (raw, solid, packed palette, plain
// RLE, palette RLE); inflate phase; rectangle decode; single-step readers.
#include "rfb/zrle_decoder.hpp"

#include "rfb/pixel_convert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace hollesmirn::core {

// ---- pending bytes ---------------------------------------------------------------------

ZrlePendingBytes::ZrlePendingBytes()
    : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kZrleInitialPendingCapacity + kSlack)),
      capacity_(kZrleInitialPendingCapacity) {
  clear_slack();
}

void ZrlePendingBytes::clear_slack() noexcept { std::memset(buffer_.get() + end_, 0, kSlack); }

std::span<std::uint8_t> ZrlePendingBytes::free_room(std::size_t at_least) {
  if (capacity_ - end_ < at_least && begin_ != 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, size());
    end_ -= begin_;
    begin_ = 0;
    clear_slack();
  }
  if (capacity_ - end_ < at_least) {
    const std::size_t grown = std::max(capacity_ * 2, end_ + at_least);
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown + kSlack);
    std::memcpy(bigger.get(), buffer_.get() + begin_, size());
    end_ -= begin_;
    begin_ = 0;
    buffer_ = std::move(bigger);
    capacity_ = grown;
    clear_slack();
  }
  return {buffer_.get() + end_, capacity_ - end_};
}

namespace {

// ---- pixel helpers ---------------------------------------------------------------------

// The output word whose bytes in memory are blue, green, red, 255.
constexpr std::uint32_t kAlpha =
    std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
constexpr std::uint32_t kColourMask = ~kAlpha;

// Loads a CPIXEL as one word. Reads one byte past it, which is always inside the pending
// buffer (its slack, or the next pending byte) and is masked away.
inline std::uint32_t load_cpixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return (v & kColourMask) | kAlpha;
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

// ---- tile decoders ---------------------------------------------------------------------

// Where one tile's pixels go.
struct Tile {
  std::uint8_t* out;   // top-left pixel of the tile in the output
  std::size_t stride;  // bytes per output row
  std::uint32_t tw;
  std::uint32_t th;
};

// The pending bytes a rectangle's tiles read, front to back, and the first failure.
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

bool decode_raw(Reader& in, const Tile& t) {
  const std::size_t bytes = std::size_t{t.tw} * t.th * 3;
  if (!in.need(bytes)) {
    return false;
  }
  const std::uint8_t* src = in.p;
  std::uint8_t* row = t.out;
  for (std::uint32_t r = 0; r < t.th; ++r) {
    // Reads at most 4 bytes past the row: the next tile bytes, or the pending buffer's slack.
    expand_cpixels(src, row, t.tw);
    src += std::size_t{t.tw} * 3;
    row += t.stride;
  }
  in.p += bytes;
  return true;
}

bool decode_solid(Reader& in, const Tile& t) {
  if (!in.need(3)) {
    return false;
  }
  const std::uint32_t colour = load_cpixel(in.p);
  in.p += 3;
  std::uint8_t* row = t.out;
  for (std::uint32_t r = 0; r < t.th; ++r) {
    fill_pixels(row, colour, t.tw, t.tw);
    row += t.stride;
  }
  return true;
}

// Packed indices, `Bits` per pixel, first pixel in the most significant bits. The palette
// has 1 << Bits entries; those at or above the tile's palette size have a zero alpha byte,
// so AND-ing every stored pixel into `valid` finds a bad index without a branch per pixel.
template <unsigned Bits, unsigned... K>
inline void unpack_byte(unsigned byte, const std::uint32_t* palette, std::uint8_t* dst,
                        std::uint32_t& valid, std::integer_sequence<unsigned, K...>) {
  constexpr unsigned kMask = (1u << Bits) - 1;
  ((store_pixel(dst + K * 4, palette[(byte >> (8 - Bits * (K + 1))) & kMask]),
    valid &= palette[(byte >> (8 - Bits * (K + 1))) & kMask]),
   ...);
}

template <unsigned Bits>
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
      unpack_byte<Bits>(*in++, palette, out, valid,
                        std::make_integer_sequence<unsigned, kPerByte>{});
      out += kPerByte * 4;
    }
    if (tail != 0) {
      const unsigned byte = *in;
      for (unsigned k = 0; k < tail; ++k) {
        const std::uint32_t v = palette[(byte >> (8 - Bits * (k + 1))) & kMask];
        store_pixel(out + k * 4, v);
        valid &= v;
      }
    }
    src += row_bytes;
    row += t.stride;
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
  std::uint32_t valid = kAlpha;
  switch (bits) {
    case 1:
      unpack_tile<1>(in.p, row_bytes, t, palette, valid);
      break;
    case 2:
      unpack_tile<2>(in.p, row_bytes, t, palette, valid);
      break;
    default:
      unpack_tile<4>(in.p, row_bytes, t, palette, valid);
      break;
  }
  if ((valid & kAlpha) == 0) {
    return in.fail(fmt::format("zrle packed palette idx {} ≥ {}",
                               first_bad_index(in.p, row_bytes, bits, t, count), count));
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

bool decode_plain_rle(Reader& in, const Tile& t) {
  const std::uint64_t n = std::uint64_t{t.tw} * t.th;
  RunWriter out{t.out, t.stride, t.tw};
  std::uint64_t pos = 0;
  while (pos < n) {
    if (!in.need(3)) {
      return false;
    }
    const std::uint32_t colour = load_cpixel(in.p);
    in.p += 3;
    std::uint64_t run = 0;
    if (!in.run_length(run)) {
      return false;
    }
    if (pos + run > n) {
      return in.fail(
          fmt::format("zrle plain-rle run {} overruns tile ({}+{} > {})", run, pos, run, n));
    }
    out.put(colour, run);
    pos += run;
  }
  return true;
}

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
    out.put(palette[idx], run);
    pos += run;
  }
  return true;
}

bool decode_tile(Reader& in, const Tile& t) {
  if (!in.need(1)) {
    return false;
  }
  const unsigned subencoding = *in.p++;
  if (subencoding == 0) {
    return decode_raw(in, t);
  }
  if (subencoding == 1) {
    return decode_solid(in, t);
  }
  if (subencoding <= 16) {
    return decode_packed_palette(in, t, subencoding);
  }
  if (subencoding == 128) {
    return decode_plain_rle(in, t);
  }
  if (subencoding >= 130) {
    return decode_palette_rle(in, t, subencoding - 128);
  }
  return in.fail(fmt::format("zrle: reserved subencoding {}", subencoding));
}

// ---- inflate phase ---------------------------------------------------------------------

// Inflates every compressed byte of the rectangle into `pending`, and then drains output
// the inflater still holds, so the tiles never miss bytes for want of room.
Expected<void, ZrleError> inflate_rect(ZrleState& state, std::span<const std::uint8_t> input,
                                       std::uint16_t w, std::uint16_t h) {
  // Bytes beyond what this rectangle can read are refused; bytes left over from earlier
  // rectangles (never more than those could read) are let stand.
  const std::uint64_t ceiling =
      std::max<std::uint64_t>(zrle_max_rect_bytes(w, h), state.pending.size());
  std::size_t consumed = 0;
  bool output_full = false;
  while (consumed < input.size() || output_full) {
    std::span<std::uint8_t> room = state.pending.free_room(kZrleMinFreeRoom);
    // One byte over the ceiling is allowed in, so that crossing it is seen.
    const std::uint64_t allowed = ceiling + 1 - state.pending.size();
    if (room.size() > allowed) {
      room = room.first(static_cast<std::size_t>(allowed));
    }
    auto step = state.inflater.inflate(input.subspan(consumed), room);
    if (!step) {
      return unexpected(ZrleError{"zrle inflate: " + step.error()});
    }
    state.pending.commit(step->produced);
    if (state.pending.size() > ceiling) {
      return unexpected(ZrleError{fmt::format(
          "zrle: inflated data exceeds the {} bytes a {}x{} rectangle can use", ceiling, w, h)});
    }
    if (step->stream_end) {
      break;
    }
    consumed += step->consumed;
    if (step->consumed == 0 && step->produced == 0) {
      if (consumed < input.size()) {
        return unexpected(ZrleError{"zrle inflate stalled with no progress"});
      }
      break;
    }
    output_full = step->produced == room.size();
  }
  return {};
}

}  // namespace

// ---- rectangle decode ------------------------------------------------------------------

ZrleState new_zrle_state() { return ZrleState{}; }

Expected<DecodedRect, ZrleError> decode_zrle_rect(ZrleState& state, std::uint16_t x,
                                                  std::uint16_t y, std::uint16_t w, std::uint16_t h,
                                                  std::span<const std::uint8_t> compressed) {
  if (compressed.size() > kMaxZrlePayloadBytes) {
    return unexpected(ZrleError{fmt::format("zrle: payload of {} bytes exceeds the {} cap",
                                            compressed.size(), kMaxZrlePayloadBytes)});
  }
  if (w > kMaxFramebufferSide || h > kMaxFramebufferSide) {
    return unexpected(ZrleError{fmt::format("zrle: rectangle {}x{} exceeds {}x{}", w, h,
                                            kMaxFramebufferSide, kMaxFramebufferSide)});
  }
  if (auto inflated = inflate_rect(state, compressed, w, h); !inflated) {
    return unexpected(std::move(inflated).error());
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

  Reader in{state.pending.data(), state.pending.data() + state.pending.size(), {}};
  const std::size_t stride = std::size_t{w} * 4;
  bool ok = true;
  for (std::uint32_t ty = 0; ok && ty < h; ty += 64) {
    const std::uint32_t th = std::min<std::uint32_t>(64, h - ty);
    for (std::uint32_t tx = 0; ok && tx < w; tx += 64) {
      const Tile tile{rect.pixels.data() + ty * stride + std::size_t{tx} * 4, stride,
                      std::min<std::uint32_t>(64, w - tx), th};
      ok = decode_tile(in, tile);
    }
  }
  state.pending.consume(static_cast<std::size_t>(in.p - state.pending.data()));
  if (!ok) {
    return unexpected(ZrleError{std::move(in.error)});
  }
  return rect;
}

// ---- single-step readers ---------------------------------------------------------------

Expected<std::span<const std::uint8_t>, ZrleError> take_zrle_bytes(ZrleState& state,
                                                                   std::size_t count) {
  if (state.pending.size() < count) {
    return unexpected(
        ZrleError{fmt::format("zrle: needed {} more bytes, have {}", count, state.pending.size())});
  }
  std::span<const std::uint8_t> bytes{state.pending.data(), count};
  state.pending.consume(count);
  return bytes;
}

Expected<std::array<std::uint8_t, 3>, ZrleError> read_cpixel(ZrleState& state) {
  auto bytes = take_zrle_bytes(state, 3);
  if (!bytes) {
    return unexpected(std::move(bytes).error());
  }
  return std::array<std::uint8_t, 3>{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

}  // namespace hollesmirn::core
