/*
 * Decodes an in-memory PNG into 8-bit RGBA with libspng. Size and chunk limits are set on the
 * context before the header is read. The decoded size is then queried, and a buffer of that size
 * is filled.
 */
#include "assets/png_decode.hpp"

#include <spng.h>

#include <memory>

namespace hollesmirn::native {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// Caps a single chunk and the cached chunk data at 16 << 20 = 16777216 bytes each.
constexpr std::size_t kMaxChunkBytes = 16u << 20;

}  // namespace

Expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> png,
                                                 PngLimits limits) {
  Context context(spng_ctx_new(0));
  if (!context) return unexpected(std::string("out of memory"));
  // Each step runs only while the ones before returned 0, so the first failing status is the one
  // reported.
  int status = spng_set_image_limits(context.get(), limits.max_width, limits.max_height);
  if (status == 0) status = spng_set_chunk_limits(context.get(), kMaxChunkBytes, kMaxChunkBytes);
  if (status == 0) status = spng_set_png_buffer(context.get(), png.data(), png.size());
  spng_ihdr header{};
  if (status == 0) status = spng_get_ihdr(context.get(), &header);
  std::size_t byte_count = 0;
  if (status == 0) status = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &byte_count);
  if (status != 0) return unexpected(std::string(spng_strerror(status)));

  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  image.pixels.resize(byte_count);
  status = spng_decode_image(context.get(), image.pixels.data(), image.pixels.size(),
                             SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (status != 0) return unexpected(std::string(spng_strerror(status)));
  return image;
}

}  // namespace hollesmirn::native
