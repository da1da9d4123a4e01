// ZRLE decode throughput on desktop-like content: bytes/s counts output pixel bytes (4 per
// pixel), "Mpixel/s" output pixels. The streams are made by the separate test encoder
// (zlib level 6, one sync flush per rectangle, as servers send them).
//   ZrleDecode/<content>    inflate + tiles into a DecodedRect
//   ZrleTiles/<content>     tiles alone (stored zlib blocks, so inflate is a copy)
//   Inflate{IsaL,Zlib}      the inflate step alone on the desktop stream
//   Blit, DecodeAndBlit     the framebuffer copy, and the whole path of one update
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "../client/core/tests/zrle_rect_decoder.hpp"
#include "../client/core/tests/zrle_test_encoder.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/zlib_stream.hpp"
#include "core/rfb/zrle_decoder.hpp"

namespace {

using hollesmirn::test::Bytes;
using hollesmirn::test::Image;
namespace core = hollesmirn::core;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// The enum's values are the benchmark arguments that DenseRange passes (0 to 4), and stream_for
// indexes its vector by them, so the list in stream_for must stay in this order.
enum class Content : int { Desktop, Text, Solid, Gradient, Photo };
constexpr int kFirstContent = static_cast<int>(Content::Desktop);
constexpr int kLastContent = static_cast<int>(Content::Photo);

// The desktop image is built for every content because Text samples it; the other kinds fill a
// fresh 1920x1080 image pixel by pixel, so each stream differs only in the image fed to the same
// encoder.
Image make_content(Content content) {
  Image desktop = hollesmirn::test::make_desktop_image(kWidth, kHeight, 11);
  if (content == Content::Desktop) return desktop;
  Image image{kWidth, kHeight, std::vector<hollesmirn::test::Bgr>(std::size_t{kWidth} * kHeight)};
  // A fixed seed makes the Photo noise the same on every run; it advances once per pixel and only
  // in the Photo case.
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      auto& p = image.pixels[std::size_t{y} * kWidth + x];
      switch (content) {
        // Samples a 960x540 window of the desktop starting at (96, 78): x = 0 and x = 960 both
        // read column 96, and y = 540 reads row 78 again.
        case Content::Text:  // the text window's pattern, repeated over the whole screen
          p = desktop.at(kWidth / 20 + x % (kWidth / 2), kHeight / 20 + 24 + y % (kHeight / 2));
          break;
        case Content::Solid:
          p = {0x30, 0x30, 0x30};
          break;
        case Content::Gradient:
          // Red and green ramp from 0 up to 254 across the screen; blue peaks at (1919 + 1079) /
          // 12 = 249, so no channel overflows a byte.
          p = {static_cast<std::uint8_t>(x * 255 / kWidth),
               static_cast<std::uint8_t>(y * 255 / kHeight),
               static_cast<std::uint8_t>((x + y) / 12)};
          break;
        default:
          // A linear congruential step that wraps modulo 2^32; bits 24 to 27 and 16 to 19 add 0 to
          // 15 to red and green, bits 8 to 10 add 0 to 7 to blue, and the & 0xFF wraps red and
          // green.
          seed = seed * 1664525u + 1013904223u;
          // Smooth shading with sensor-like noise: too many colours for a palette.
          p = {static_cast<std::uint8_t>((x / 8 + ((seed >> 24) & 15)) & 0xFF),
               static_cast<std::uint8_t>((y / 5 + ((seed >> 16) & 15)) & 0xFF),
               static_cast<std::uint8_t>((x + y) / 12 + ((seed >> 8) & 7))};
      }
    }
  }
  return image;
}

const char* content_name(Content content) {
  switch (content) {
    case Content::Desktop:
      return "desktop";
    case Content::Text:
      return "text";
    case Content::Solid:
      return "solid";
    case Content::Gradient:
      return "gradient";
    default:
      return "photo";
  }
}

// Stored (uncompressed) deflate blocks; the first piece of a stream opens it with a header.
Bytes stored_zlib(const Bytes& data, bool first) {
  Bytes out;
  // A zlib header whose two bytes, 0x7801 = 30721 = 31 * 991, pass the header check; later pieces
  // continue the same stream, so they carry none.
  if (first) out.insert(out.end(), {0x78, 0x01});
  // A stored block holds at most 65535 bytes, so 200,000 bytes of tiles become four blocks: three
  // full ones and one of 3,395; empty data yields no blocks at all.
  for (std::size_t at = 0; at < data.size(); at += 65535) {
    const auto len = static_cast<std::uint16_t>(std::min<std::size_t>(65535, data.size() - at));
    // Each block header is a byte 0 (not final, stored type), LEN little-endian, then NLEN, its
    // ones' complement; no block is marked final and no checksum follows, so the stream stays open
    // for the next piece.
    const auto nlen = static_cast<std::uint16_t>(~len);
    out.insert(out.end(),
               {0x00, static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                static_cast<std::uint8_t>(nlen), static_cast<std::uint8_t>(nlen >> 8)});
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + len));
  }
  return out;
}

// Pieces decoded per stream before decode_pieces starts a new one outside the timing.
constexpr std::size_t kPieces = 8;

struct Stream {
  Bytes tiles;                // uncompressed ZRLE data of the full-screen rectangle
  Bytes compressed;           // its zlib piece at the start of a stream
  std::vector<Bytes> pieces;  // one stream carrying the rectangle kPieces times
};

const Stream& stream_for(Content content) {
  // All five streams are encoded on the first call, whichever content was asked for, and kept for
  // the program's life.
  static std::vector<Stream> streams = [] {
    std::vector<Stream> all;
    for (Content c :
         {Content::Desktop, Content::Text, Content::Solid, Content::Gradient, Content::Photo}) {
      Stream s;
      s.tiles = hollesmirn::test::encode_rect_tiles(make_content(c), 0, 0, kWidth, kHeight);
      // One deflater for all pieces, so pieces 1 to 7 continue the stream of piece 0 and decode
      // only after it, in order.
      hollesmirn::test::ZlibDeflater deflater(6);
      for (std::size_t i = 0; i < kPieces; ++i) s.pieces.push_back(deflater.piece(s.tiles));
      // The wire size reported is that of piece 0, the one carrying the header.
      s.compressed = s.pieces.front();
      all.push_back(std::move(s));
    }
    return all;
  }();
  return streams[static_cast<std::size_t>(content)];
}

void report(benchmark::State& state, const Stream& stream) {
  const double pixels = static_cast<double>(kWidth) * kHeight;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels * 4));
  // An iteration-invariant rate: 2.0736 Mpixel is multiplied by the iteration count and divided by
  // the elapsed time.
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  // Bytes per pixel before and after inflate, over the 2,073,600 pixels of the screen.
  state.counters["inflated_B/px"] = static_cast<double>(stream.tiles.size()) / pixels;
  state.counters["wire_B/px"] = static_cast<double>(stream.compressed.size()) / pixels;
}

// Decodes the pieces of one stream in turn, as a connection does (the state, and so the
// capacity of its buffer, carries over); a new stream starts outside the timing.
void decode_pieces(benchmark::State& state, const std::vector<Bytes>& pieces) {
  core::rfb::ZrleState zrle = core::rfb::new_zrle_state();
  std::size_t next = 0;
  for (auto _ : state) {
    // After the eighth piece the stream has been read through, so a new state has to take piece 0
    // again, with its header.
    if (next == pieces.size()) {
      state.PauseTiming();
      zrle = core::rfb::new_zrle_state();
      next = 0;
      state.ResumeTiming();
    }
    auto rect = core::rfb::decode_zrle_rect(zrle, 0, 0, kWidth, kHeight, pieces[next++]);
    if (!rect) {
      state.SkipWithError(rect.error().text.c_str());
      break;
    }
    benchmark::DoNotOptimize(rect->pixels.data());
  }
}

void ZrleDecode(benchmark::State& state) {
  const auto content = static_cast<Content>(state.range(0));
  const Stream& stream = stream_for(content);
  state.SetLabel(content_name(content));
  decode_pieces(state, stream.pieces);
  report(state, stream);
}
BENCHMARK(ZrleDecode)->DenseRange(kFirstContent, kLastContent)->Unit(benchmark::kMillisecond);

void ZrleTiles(benchmark::State& state) {
  const auto content = static_cast<Content>(state.range(0));
  const Stream& stream = stream_for(content);
  std::vector<Bytes> stored;
  // Each stored piece carries the whole tile data and only the first opens the stream, so inflate
  // only copies and the time left is mostly tile decoding.
  for (std::size_t i = 0; i < kPieces; ++i) stored.push_back(stored_zlib(stream.tiles, i == 0));
  state.SetLabel(content_name(content));
  decode_pieces(state, stored);
  report(state, stream);
}
BENCHMARK(ZrleTiles)->DenseRange(kFirstContent, kLastContent)->Unit(benchmark::kMillisecond);

void InflateIsaL(benchmark::State& state) {
  const Stream& stream = stream_for(Content::Desktop);
  // Sized 65536 bytes beyond the expected output; success is judged by the produced count matching
  // the tile data exactly.
  std::vector<std::uint8_t> out(stream.tiles.size() + 65536);
  for (auto _ : state) {
    // A new inflater each iteration, so every pass reads piece 0 from a fresh stream and includes
    // the setup.
    core::rfb::ZlibInflateStream inflater;
    auto step = inflater.inflate(stream.compressed, out);
    if (!step || step->produced != stream.tiles.size()) state.SkipWithError("inflate");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.tiles.size()));
}
BENCHMARK(InflateIsaL)->Unit(benchmark::kMillisecond);

void InflateZlib(benchmark::State& state) {
  const Stream& stream = stream_for(Content::Desktop);
  std::vector<std::uint8_t> out(stream.tiles.size() + 65536);
  for (auto _ : state) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
    z.next_in = const_cast<Bytef*>(stream.compressed.data());
    z.avail_in = static_cast<uInt>(stream.compressed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call with all input and all output room; success is judged by total_out matching the
    // size of the tile data.
    inflate(&z, Z_NO_FLUSH);
    if (z.total_out != stream.tiles.size()) state.SkipWithError("inflate");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.tiles.size()));
}
BENCHMARK(InflateZlib)->Unit(benchmark::kMillisecond);

void Blit(benchmark::State& state) {
  core::rfb::Framebuffer fb = core::rfb::new_framebuffer(kWidth, kHeight);
  // The aggregate's order is pixels, then x, y, w, h: a full-screen rectangle filled with 0x5A.
  core::rfb::DecodedRect rect{core::rfb::PixelBuffer(std::size_t{kWidth} * kHeight * 4, 0x5A), 0, 0,
                              static_cast<std::uint16_t>(kWidth),
                              static_cast<std::uint16_t>(kHeight)};
  for (auto _ : state) {
    core::rfb::blit_decoded_rect(fb, rect);
    // Resets the dirty state the blit leaves, so every iteration starts from the same framebuffer
    // state.
    core::rfb::clear_dirty(fb);
    benchmark::DoNotOptimize(fb.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rect.pixels.size()));
}
BENCHMARK(Blit)->Unit(benchmark::kMillisecond);

void DecodeAndBlit(benchmark::State& state) {
  const Stream& stream = stream_for(Content::Desktop);
  core::rfb::Framebuffer fb = core::rfb::new_framebuffer(kWidth, kHeight);
  core::rfb::ZrleState zrle = core::rfb::new_zrle_state();
  std::size_t next = 0;
  for (auto _ : state) {
    // The same reset as decode_pieces; here each decoded rectangle is also copied into the
    // framebuffer, inside the timing.
    if (next == stream.pieces.size()) {
      state.PauseTiming();
      zrle = core::rfb::new_zrle_state();
      next = 0;
      state.ResumeTiming();
    }
    auto rect = core::rfb::decode_zrle_rect(zrle, 0, 0, kWidth, kHeight, stream.pieces[next++]);
    if (!rect) {
      state.SkipWithError(rect.error().text.c_str());
      break;
    }
    core::rfb::blit_decoded_rect(fb, *rect);
    core::rfb::clear_dirty(fb);
  }
  report(state, stream);
}
BENCHMARK(DecodeAndBlit)->Unit(benchmark::kMillisecond);

}  // namespace
