// The inflate stream against zlib itself, on the same compressed ZRLE streams: one stream cut
// into per-rectangle pieces, inflated piece by piece into output windows of many sizes.
#include <zlib.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/rfb/zlib_stream.hpp"
#include "zrle_test_encoder.hpp"

namespace hollesmirn::core::rfb {
namespace {

using test::Bytes;

// zlib's inflate, kept across pieces like the client's stream.
class ReferenceInflater {
 public:
  ReferenceInflater() {
    if (inflateInit(&stream_) != Z_OK) throw std::runtime_error("inflateInit");
  }
  ~ReferenceInflater() { inflateEnd(&stream_); }
  ReferenceInflater(const ReferenceInflater&) = delete;
  ReferenceInflater& operator=(const ReferenceInflater&) = delete;

  // Everything the piece inflates to; false on a stream error.
  bool piece(const Bytes& in, Bytes& out) {
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(in.size());
    std::uint8_t chunk[4096];
    for (;;) {
      stream_.next_out = chunk;
      stream_.avail_out = sizeof chunk;
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream_.avail_out));
      if (rc == Z_STREAM_END) return true;
      if (rc == Z_BUF_ERROR) return true;  // no progress possible: piece used up
      if (rc != Z_OK) return false;
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return true;
    }
  }

 private:
  z_stream stream_{};
};

// The client's stream, run the way the decoder runs it: steps into a window of `window`
// bytes until the piece is consumed and the last step left room unused.
bool inflate_piece(ZlibInflateStream& stream, const Bytes& in, std::size_t window, Bytes& out) {
  std::vector<std::uint8_t> room(window);
  std::size_t consumed = 0;
  bool full = false;
  while (consumed < in.size() || full) {
    auto step = stream.inflate(std::span(in).subspan(consumed), room);
    if (!step) return false;
    out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(step->produced));
    consumed += step->consumed;
    if (step->stream_end || (step->consumed == 0 && step->produced == 0)) break;
    full = step->produced == room.size();
  }
  return true;
}

// Rectangles of a desktop image as a server sends them: the whole screen, then small
// updates (typing, a scrolled region, a photo).
std::vector<Bytes> desktop_rect_data() {
  const test::Image image = test::make_desktop_image(640, 400, 3);
  struct Region {
    std::uint32_t x, y, w, h;
  };
  const Region regions[] = {
      {0, 0, 640, 400}, {40, 40, 70, 16}, {0, 100, 640, 120}, {430, 50, 200, 200}, {3, 397, 1, 1}};
  std::vector<Bytes> data;
  for (const auto& r : regions) data.push_back(test::encode_rect_tiles(image, r.x, r.y, r.w, r.h));
  return data;
}

TEST(ZrleInflateDifferential, SameOutputAsZlibPieceByPiece) {
  const std::vector<Bytes> rects = desktop_rect_data();
  // Servers end each rectangle with a sync flush; partial and full flushes end their pieces
  // with fewer or more bits, which the inflater must handle the same way.
  for (auto [level, flush] :
       {std::pair{1, Z_SYNC_FLUSH}, std::pair{6, Z_SYNC_FLUSH}, std::pair{9, Z_SYNC_FLUSH},
        std::pair{6, Z_PARTIAL_FLUSH}, std::pair{6, Z_FULL_FLUSH}}) {
    test::ZlibDeflater deflater(level);
    std::vector<Bytes> pieces;
    for (const auto& r : rects) pieces.push_back(deflater.piece(r, flush));
    pieces.push_back(deflater.piece({}, Z_FINISH));

    for (std::size_t window :
         {std::size_t{1}, std::size_t{7}, std::size_t{12352}, std::size_t{1} << 20}) {
      ZlibInflateStream ours;
      ReferenceInflater reference;
      std::uint64_t total_in = 0;
      std::uint64_t total_out = 0;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        Bytes mine;
        Bytes theirs;
        ASSERT_TRUE(inflate_piece(ours, pieces[i], window, mine)) << level << "/" << window;
        ASSERT_TRUE(reference.piece(pieces[i], theirs));
        ASSERT_EQ(mine, theirs) << "level " << level << " window " << window << " piece " << i;
        if (i < rects.size()) {
          ASSERT_EQ(mine, rects[i]);
        }
        total_in += pieces[i].size();
        total_out += mine.size();
      }
      EXPECT_TRUE(ours.finished());
      EXPECT_EQ(ours.total_in(), total_in);
      EXPECT_EQ(ours.total_out(), total_out);
    }
  }
}

TEST(ZrleInflateDifferential, BothRefuseCorruptStreams) {
  const std::vector<Bytes> rects = desktop_rect_data();
  test::ZlibDeflater deflater;
  Bytes first = deflater.piece(rects[0]);
  Bytes second = deflater.piece(rects[1]);
  struct Corruption {
    const char* name;
    std::size_t piece;
    std::size_t offset;
    std::uint8_t value;
  };
  const Corruption cases[] = {
      {"header compression method", 0, 0, 0x79},
      {"header check bits", 0, 1, 0x00},
      {"reserved block type", 1, 0, 0x07},
  };
  for (const auto& c : cases) {
    std::vector<Bytes> pieces = {first, second};
    pieces[c.piece][c.offset] = c.value;
    ZlibInflateStream ours;
    ReferenceInflater reference;
    bool ours_ok = true;
    bool theirs_ok = true;
    for (const auto& p : pieces) {
      Bytes sink;
      ours_ok = ours_ok && inflate_piece(ours, p, 65536, sink);
      theirs_ok = theirs_ok && reference.piece(p, sink);
    }
    EXPECT_FALSE(ours_ok) << c.name;
    EXPECT_FALSE(theirs_ok) << c.name;
  }
}

TEST(ZrleInflateDifferential, ADictionaryRequestIsAnError) {
  // zlib header with FDICT set (0x78 0xBB passes the check bits) and a dictionary id.
  const Bytes with_dictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
  ZlibInflateStream ours;
  std::vector<std::uint8_t> room(64);
  auto step = ours.inflate(with_dictionary, room);
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error(), "preset dictionary required");
}

}  // namespace
}  // namespace hollesmirn::core::rfb
