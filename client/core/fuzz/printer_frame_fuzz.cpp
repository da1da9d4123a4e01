// Any payload either fails to decode or decodes to a frame that passes the limits, encodes,
// and reads back to the same frame.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/wire/printer_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::core;
  const auto decoded = wire::decode_printer_frame(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    (void)decoded.error().display();
    return 0;
  }
  const auto encoded = wire::encode_printer_frame(*decoded);
  if (!encoded) {
    __builtin_trap();
  }
  const auto again = wire::decode_printer_frame(*encoded);
  if (!again || !(*again == *decoded)) {
    __builtin_trap();
  }
  (void)wire::to_debug_string(*again);
  return 0;
}
