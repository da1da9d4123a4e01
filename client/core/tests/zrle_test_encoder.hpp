#pragma once
// A small ZRLE encoder for tests and benchmarks, written separately from the decoder: tile
// byte builders, a whole-rectangle encoder that picks a subencoding per tile as servers do,
// and a zlib deflater that cuts one continuing stream into per-rectangle pieces.
//
// Sections: images; tile byte builders; whole rectangles; compression; synthetic desktop.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace hollesmirn::test {

// ---- images -------------------------------------------------------------------------------------

struct Bgr {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
  friend bool operator<(const Bgr& lhs, const Bgr& rhs) {
    return std::tie(lhs.b, lhs.g, lhs.r) < std::tie(rhs.b, rhs.g, rhs.r);
  }
};

using Bytes = std::vector<std::uint8_t>;

// A source image, row-major.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Bgr> pixels;

  Bgr at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

// What a decoder must produce for a region of `image`: blue, green, red, 255 per pixel.
inline Bytes expected_bgrx(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                           std::uint32_t h) {
  Bytes out;
  out.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t c = 0; c < w; ++c) {
      const Bgr p = image.at(x + c, y + r);
      out.insert(out.end(), {p.b, p.g, p.r, 0xFF});
    }
  }
  return out;
}

// ---- tile byte builders -------------------------------------------------------------------------

inline void put_cpixel(Bytes& out, Bgr p) { out.insert(out.end(), {p.b, p.g, p.r}); }

// Run length as ZRLE writes it: (run - 1) as 255s and a final byte below 255.
inline void put_run_length(Bytes& out, std::uint32_t run) {
  std::uint32_t rest = run - 1;
  while (rest >= 255) {
    out.push_back(255);
    rest -= 255;
  }
  out.push_back(static_cast<std::uint8_t>(rest));
}

inline Bytes solid_tile(Bgr colour) {
  Bytes out{1};
  put_cpixel(out, colour);
  return out;
}

inline Bytes raw_tile(std::span<const Bgr> pixels) {
  Bytes out{0};
  for (Bgr p : pixels) put_cpixel(out, p);
  return out;
}

inline unsigned packed_bits(std::size_t palette_size) {
  return palette_size == 2 ? 1 : palette_size <= 4 ? 2 : 4;
}

inline Bytes packed_tile(std::span<const Bgr> palette, std::span<const std::uint8_t> indices,
                         std::uint32_t tw, std::uint32_t th) {
  Bytes out{static_cast<std::uint8_t>(palette.size())};
  for (Bgr p : palette) put_cpixel(out, p);
  const unsigned bits = packed_bits(palette.size());
  for (std::uint32_t r = 0; r < th; ++r) {
    unsigned acc = 0;
    unsigned filled = 0;
    for (std::uint32_t c = 0; c < tw; ++c) {
      acc = (acc << bits) | indices[std::size_t{r} * tw + c];
      filled += bits;
      if (filled == 8) {
        out.push_back(static_cast<std::uint8_t>(acc));
        acc = 0;
        filled = 0;
      }
    }
    if (filled != 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - filled)));
  }
  return out;
}

inline Bytes plain_rle_tile(std::span<const std::pair<Bgr, std::uint32_t>> runs) {
  Bytes out{128};
  for (const auto& [colour, run] : runs) {
    put_cpixel(out, colour);
    put_run_length(out, run);
  }
  return out;
}

inline Bytes palette_rle_tile(std::span<const Bgr> palette,
                              std::span<const std::pair<std::uint8_t, std::uint32_t>> runs) {
  Bytes out{static_cast<std::uint8_t>(128 + palette.size())};
  for (Bgr p : palette) put_cpixel(out, p);
  for (const auto& [index, run] : runs) {
    if (run == 1) {
      out.push_back(index);
    } else {
      out.push_back(static_cast<std::uint8_t>(index | 0x80));
      put_run_length(out, run);
    }
  }
  return out;
}

// ---- whole rectangles ---------------------------------------------------------------------------

// Encodes one tile the way a server would: the smallest of the applicable subencodings.
inline Bytes encode_tile(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t tw,
                         std::uint32_t th) {
  std::vector<Bgr> px;
  px.reserve(std::size_t{tw} * th);
  for (std::uint32_t r = 0; r < th; ++r)
    for (std::uint32_t c = 0; c < tw; ++c) px.push_back(image.at(x + c, y + r));

  std::vector<std::pair<Bgr, std::uint32_t>> runs;
  for (Bgr p : px) {
    if (!runs.empty() && runs.back().first == p) {
      ++runs.back().second;
    } else {
      runs.emplace_back(p, 1);
    }
  }
  std::map<Bgr, std::uint8_t> index_of;
  std::vector<Bgr> palette;
  for (Bgr p : px) {
    if (index_of.size() > 127) break;
    if (index_of.emplace(p, static_cast<std::uint8_t>(palette.size())).second) palette.push_back(p);
  }
  if (palette.size() == 1) return solid_tile(palette[0]);

  Bytes best = raw_tile(px);
  auto consider = [&best](Bytes candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  consider(plain_rle_tile(runs));
  if (palette.size() <= 127) {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> index_runs;
    for (const auto& [colour, run] : runs) index_runs.emplace_back(index_of[colour], run);
    consider(palette_rle_tile(palette, index_runs));
    if (palette.size() <= 16) {
      std::vector<std::uint8_t> indices;
      for (Bgr p : px) indices.push_back(index_of[p]);
      consider(packed_tile(palette, indices, tw, th));
    }
  }
  return best;
}

// The uncompressed ZRLE data of a rectangle of `image`: its 64x64 tiles in order.
inline Bytes encode_rect_tiles(const Image& image, std::uint32_t x, std::uint32_t y,
                               std::uint32_t w, std::uint32_t h) {
  Bytes out;
  for (std::uint32_t ty = 0; ty < h; ty += 64) {
    for (std::uint32_t tx = 0; tx < w; tx += 64) {
      const Bytes tile =
          encode_tile(image, x + tx, y + ty, std::min(64u, w - tx), std::min(64u, h - ty));
      out.insert(out.end(), tile.begin(), tile.end());
    }
  }
  return out;
}

// ---- compression --------------------------------------------------------------------------------

// One zlib stream for a whole connection; each piece() ends with a sync flush, as a server
// ends each rectangle, so the piece can be inflated completely on its own.
class ZlibDeflater {
 public:
  explicit ZlibDeflater(int level = 6) {
    if (deflateInit(&stream_, level) != Z_OK) throw std::runtime_error("deflateInit");
  }
  ~ZlibDeflater() { deflateEnd(&stream_); }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  Bytes piece(std::span<const std::uint8_t> data, int flush = Z_SYNC_FLUSH) {
    Bytes out;
    stream_.next_in = const_cast<Bytef*>(data.data());
    stream_.avail_in = static_cast<uInt>(data.size());
    std::uint8_t chunk[65536];
    int rc;
    do {
      stream_.next_out = chunk;
      stream_.avail_out = sizeof chunk;
      rc = deflate(&stream_, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream_.avail_out));
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return out;
  }

 private:
  z_stream stream_{};
};

// ---- synthetic desktop --------------------------------------------------------------------------

// A desktop-like picture: a flat background, window frames, lines of "text" (a few colours
// in small glyph patterns), a gradient bar and a noisy "photo" area.
inline Image make_desktop_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1) {
  Image image{width, height, std::vector<Bgr>(std::size_t{width} * height, Bgr{0x60, 0x40, 0x20})};
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  auto fill = [&image](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
                       auto&& colour) {
    for (std::uint32_t y = y0; y < std::min(y0 + h, image.height); ++y)
      for (std::uint32_t x = x0; x < std::min(x0 + w, image.width); ++x)
        image.pixels[std::size_t{y} * image.width + x] = colour(x, y);
  };
  // A text window: white page, dark glyph strokes on a 7x12 grid, a grey title bar.
  const std::uint32_t tw = width * 3 / 5;
  const std::uint32_t th = height * 3 / 4;
  fill(width / 20, height / 20, tw, 24, [](auto, auto) { return Bgr{0xD0, 0xD0, 0xD0}; });
  fill(width / 20, height / 20 + 24, tw, th, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t gx = x % 7;
    const std::uint32_t gy = y % 16;
    const std::uint32_t glyph = (x / 7) * 31 + (y / 16) * 17;
    const bool word_gap = (glyph % 9) == 0;
    if (gy < 12 && gx < 6 && !word_gap && ((glyph >> (gx + gy % 5)) & 1)) {
      return (glyph % 23) == 0 ? Bgr{0xC0, 0x30, 0x10} : Bgr{0x20, 0x20, 0x20};
    }
    return Bgr{0xFF, 0xFF, 0xFF};
  });
  // A gradient bar along the bottom, as panels and title bars draw them.
  fill(0, height - height / 12, width, height / 12, [&](std::uint32_t x, std::uint32_t y) {
    return Bgr{static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y & 0xFF),
               0x80};
  });
  // A photo: smooth shading with noise, so most tiles need raw or many-colour encodings.
  const std::uint32_t px0 = width * 2 / 3;
  const std::uint32_t py0 = height / 8;
  fill(px0, py0, width / 3 - 8, height / 2, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t n = next();
    return Bgr{static_cast<std::uint8_t>((x * 3 + (n & 15)) & 0xFF),
               static_cast<std::uint8_t>((y * 2 + ((n >> 4) & 15)) & 0xFF),
               static_cast<std::uint8_t>(((x + y) + ((n >> 8) & 15)) & 0xFF)};
  });
  return image;
}

}  // namespace hollesmirn::test
