#pragma once
// A recorded (or, without a recording, synthesized) RFB server stream for the benchmarks:
// a file written by bench/record_zrle_stream.py holds "HZRL", width and height (big-endian
// u16), then the server's messages from the first FramebufferUpdate on. HOLLESMIRN_ZRLE_STREAM
// names the file, else the build directory's zrle_stream.bin is used.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../client/core/tests/zrle_test_encoder.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/rfb_numbers.hpp"

#ifndef HOLLESMIRN_DEFAULT_ZRLE_STREAM
#define HOLLESMIRN_DEFAULT_ZRLE_STREAM "zrle_stream.bin"
#endif

namespace hollesmirn::bench {

using hollesmirn::test::Bytes;

using hollesmirn::core::rfb::Encoding;
using hollesmirn::core::rfb::ServerMessage;

inline constexpr std::uint8_t type_byte(ServerMessage message) {
  return static_cast<std::uint8_t>(message);
}

struct Rect {
  std::uint16_t x, y, w, h;
  Encoding encoding;
  std::span<const std::uint8_t> payload;  // ZRLE: after the length; raw: the pixels
};

struct Recording {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  Bytes bytes;  // server messages, as sent
  std::vector<Rect> rects;
  std::vector<std::size_t> update_starts;   // index into `rects` of each update's first
  std::vector<std::size_t> message_starts;  // offsets into `bytes`
  std::uint64_t pixels = 0;
  std::string source;
  std::string error;
};

inline std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Splits the stream into rectangles once, so the timed loops do only decoding.
inline std::optional<std::string> index_messages(Recording& rec) {
  const std::uint8_t* p = rec.bytes.data();
  const std::uint8_t* const end = p + rec.bytes.size();
  auto have = [&](std::size_t n) { return static_cast<std::size_t>(end - p) >= n; };
  while (p != end) {
    rec.message_starts.push_back(static_cast<std::size_t>(p - rec.bytes.data()));
    if (*p == type_byte(ServerMessage::Bell)) {
      ++p;
      continue;
    }
    if (*p == type_byte(ServerMessage::ServerCutText)) {
      if (!have(8) || !have(8 + std::size_t{be32(p + 4)})) return "cut text past the end";
      p += 8 + std::size_t{be32(p + 4)};
      continue;
    }
    if (*p != type_byte(ServerMessage::FramebufferUpdate) || !have(4)) {
      return "unexpected server message";
    }
    rec.update_starts.push_back(rec.rects.size());
    std::uint16_t count = be16(p + 2);
    p += 4;
    for (; count > 0; --count) {
      if (!have(12)) return "rectangle header past the end";
      const auto encoding = static_cast<Encoding>(static_cast<std::int32_t>(be32(p + 8)));
      Rect r{be16(p), be16(p + 2), be16(p + 4), be16(p + 6), encoding, {}};
      p += 12;
      if (!hollesmirn::core::rfb::rect_inside(rec.width, rec.height, r.x, r.y, r.w, r.h)) {
        return "rectangle outside the screen";
      }
      std::size_t length = 0;
      if (r.encoding == Encoding::Zrle) {
        if (!have(4)) return "ZRLE length past the end";
        length = be32(p);
        p += 4;
      } else if (r.encoding == Encoding::Raw) {
        length = std::size_t{r.w} * r.h * 4;
      } else {
        return "unexpected encoding " + std::to_string(static_cast<std::int32_t>(r.encoding));
      }
      if (!have(length)) return "rectangle payload past the end";
      r.payload = {p, length};
      p += length;
      rec.pixels += std::uint64_t{r.w} * r.h;
      rec.rects.push_back(r);
    }
  }
  return std::nullopt;
}

inline void put16(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

// Full-screen updates of the test encoder's desktop, one zlib stream, as a server sends them.
inline Bytes synthesized_stream(std::uint16_t width, std::uint16_t height) {
  Bytes out;
  hollesmirn::test::ZlibDeflater deflater(6);
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const auto image = hollesmirn::test::make_desktop_image(width, height, seed);
    const Bytes piece =
        deflater.piece(hollesmirn::test::encode_rect_tiles(image, 0, 0, width, height));
    out.insert(out.end(), {type_byte(ServerMessage::FramebufferUpdate), 0});
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    put32(out, static_cast<std::uint32_t>(Encoding::Zrle));
    put32(out, static_cast<std::uint32_t>(piece.size()));
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

inline Recording load_recording() {
  Recording rec;
  const char* env = std::getenv("HOLLESMIRN_ZRLE_STREAM");
  const std::string path = env != nullptr ? env : HOLLESMIRN_DEFAULT_ZRLE_STREAM;
  std::ifstream in(path, std::ios::binary);
  Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (file.size() >= 8 && std::memcmp(file.data(), "HZRL", 4) == 0) {
    rec.width = be16(file.data() + 4);
    rec.height = be16(file.data() + 6);
    rec.bytes.assign(file.begin() + 8, file.end());
    rec.source = "recorded";
  } else {
    rec.width = 1920;
    rec.height = 1080;
    rec.bytes = synthesized_stream(rec.width, rec.height);
    rec.source = "synthesized (no recording at " + path + ")";
  }
  if (auto error = index_messages(rec)) rec.error = *error;
  return rec;
}

inline const Recording& recording() {
  static const Recording rec = load_recording();
  return rec;
}

// The rectangles of the u-th FramebufferUpdate.
inline std::span<const Rect> update_rects(const Recording& rec, std::size_t u) {
  const std::size_t end =
      u + 1 < rec.update_starts.size() ? rec.update_starts[u + 1] : rec.rects.size();
  return std::span(rec.rects).subspan(rec.update_starts[u], end - rec.update_starts[u]);
}

// False (and the benchmark marked skipped) when the stream could not be indexed.
inline bool usable(benchmark::State& state, const Recording& rec) {
  if (!rec.error.empty()) {
    state.SkipWithError(("stream unreadable: " + rec.error).c_str());
    return false;
  }
  state.SetLabel(rec.source);
  return true;
}

}  // namespace hollesmirn::bench
