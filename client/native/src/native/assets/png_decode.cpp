/*
 * Each entry point opens a libspng context through open_png, which sets the limits before handing
 * over the buffer and reading the header. The unique_ptr frees the context on every return path.
 * read_png_size stops at the header. decode_png_rgba lets the library size the RGBA8 buffer and
 * decodes it in one call. check_png_decodes decodes progressively into a single reused row. Every
 * failure carries spng_strerror's text.
 */
#include "native/assets/png_decode.hpp"

#include <spng.h>

#include <memory>
#include <utility>

namespace hollesmirn::native {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// 16 << 20 bytes, i.e. 16 MiB, is used both as the largest single chunk and as the total chunk
// data the context may keep.
constexpr std::size_t kMaxChunkBytes = 16u << 20;

struct OpenedPng {
  Context context;
  spng_ihdr header{};
};

// A decoder over `png` with the limits set and the header read.
Expected<OpenedPng, std::string> open_png(std::span<const std::uint8_t> png, PngLimits limits) {
  OpenedPng opened{Context(spng_ctx_new(0))};
  if (!opened.context) return unexpected(std::string("out of memory"));
  spng_ctx* context = opened.context.get();
  int status = spng_set_image_limits(context, limits.max_width, limits.max_height);
  // Each step runs only while the previous one returned 0, so the first failing status is the one
  // reported. The limits are in place before the header is read and checked against them.
  if (status == 0) status = spng_set_chunk_limits(context, kMaxChunkBytes, kMaxChunkBytes);
  if (status == 0) status = spng_set_png_buffer(context, png.data(), png.size());
  if (status == 0) status = spng_get_ihdr(context, &opened.header);
  if (status != 0) return unexpected(std::string(spng_strerror(status)));
  return opened;
}

}  // namespace

Expected<PngSize, std::string> read_png_size(std::span<const std::uint8_t> png, PngLimits limits) {
  auto opened = open_png(png, limits);
  if (!opened) return unexpected(std::move(opened.error()));
  return PngSize{opened->header.width, opened->header.height};
}

Expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> png,
                                                 PngLimits limits) {
  auto opened = open_png(png, limits);
  if (!opened) return unexpected(std::move(opened.error()));
  spng_ctx* context = opened->context.get();
  std::size_t byte_count = 0;
  // The library computes the buffer size for 8-bit RGBA output, e.g. a 256 × 256 image needs
  // 262,144 bytes. Pixels are resized to exactly this, so decoding never writes past the vector.
  int status = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &byte_count);
  if (status != 0) return unexpected(std::string(spng_strerror(status)));

  RgbaImage image;
  image.width = opened->header.width;
  image.height = opened->header.height;
  image.pixels.resize(byte_count);
  status = spng_decode_image(context, image.pixels.data(), image.pixels.size(), SPNG_FMT_RGBA8,
                             SPNG_DECODE_TRNS);
  if (status != 0) return unexpected(std::string(spng_strerror(status)));
  return image;
}

Expected<PngSize, std::string> check_png_decodes(std::span<const std::uint8_t> png,
                                                 PngLimits limits) {
  auto opened = open_png(png, limits);
  if (!opened) return unexpected(std::move(opened.error()));
  spng_ctx* context = opened->context.get();
  // In the file's own format: nothing converted that nobody reads.
  std::size_t byte_count = 0;
  int status = spng_decoded_image_size(context, SPNG_FMT_PNG, &byte_count);
  if (status == 0) {
    // A null buffer with SPNG_DECODE_PROGRESSIVE only starts the decode; the rows are then pulled
    // one at a time below.
    status = spng_decode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
  }
  if (status != 0) return unexpected(std::string(spng_strerror(status)));
  // One row's share of the whole decoded size is the room each spng_decode_row call needs.
  std::vector<std::uint8_t> row(byte_count / opened->header.height);
  do {
    status = spng_decode_row(context, row.data(), row.size());
  } while (status == 0);
  // SPNG_EOI after the last row means the whole image decoded; any other nonzero status is a
  // decode error.
  if (status != SPNG_EOI) return unexpected(std::string(spng_strerror(status)));
  return PngSize{opened->header.width, opened->header.height};
}

}  // namespace hollesmirn::native
