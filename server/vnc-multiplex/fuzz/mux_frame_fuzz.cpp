// Splits arbitrary bytes into frames; every frame parsed must re-encode to the bytes it came
// from, and parsing must stop cleanly at the first bad header or the first incomplete frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "../tests/mux_frame_bytes.hpp"
#include "vnc_multiplex/mux_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::vnc_multiplex;
  std::span<const std::uint8_t> rest(data, size);
  for (;;) {
    auto parsed = parse_mux_frame(rest);
    if (!parsed) {
      // Refused only with a whole header in hand, and never for an I/O reason.
      if (rest.size() < kMuxHeaderSize || parsed.error().is<MuxFrameError::Io>()) std::abort();
      (void)parsed.error().display();
      return 0;
    }
    if (!parsed->has_value()) {
      return 0;
    }
    const ParsedMuxFrame& frame = **parsed;
    if (frame.frame.payload.size() > kMaxMuxPayload) std::abort();
    auto encoded = encode_mux_frame(frame.frame);
    if (!encoded || encoded->size() != frame.consumed ||
        std::memcmp(encoded->data(), rest.data(), frame.consumed) != 0) {
      std::abort();
    }
    rest = rest.subspan(frame.consumed);
  }
}
