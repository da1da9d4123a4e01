/*
 * Encodes an RgbaImage as an 8-bit RGBA PNG in memory with libspng: the context writes into its
 * own buffer, the pixels go in one finalized pass, and the buffer spng hands back is copied into
 * `out` and then freed.
 */
#include "native/clipboard/png_encode.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace hollesmirn::native {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct BufferFree {
  void operator()(void* buffer) const { std::free(buffer); }  // spng allocates with malloc
};

}  // namespace

Expected<void, std::string> encode_png(std::vector<std::uint8_t>& out, const RgbaImage& image) {
  // Counted in 64 bits so large sizes cannot wrap: 70000 × 70000 × 4 is about 19.6 billion, past
  // the 32-bit range.
  const std::uint64_t needed = std::uint64_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0) return unexpected(std::string("empty image"));
  if (image.pixels.size() < needed) return unexpected(std::string("pixels missing"));

  std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return unexpected(std::string("out of memory"));
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int status = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Each step runs only while the ones before it succeeded, so the first failing status is the one
  // reported.
  if (status == 0) status = spng_set_ihdr(context.get(), &header);
  if (status == 0) {
    status = spng_encode_image(context.get(), image.pixels.data(), needed, SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
  }
  if (status != 0) return unexpected(std::string(spng_strerror(status)));
  std::size_t size = 0;
  // spng hands over the finished buffer; BufferFree releases it after the copy, on every return
  // path.
  std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(context.get(), &size, &status));
  if (!buffer) return unexpected(std::string(spng_strerror(status)));
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  out.assign(bytes, bytes + size);
  return {};
}

}  // namespace hollesmirn::native
