// Any payload either fails to decode or decodes to a message whose encoding reads back to
// the same message and encodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/wire/clipboard_envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::core;
  const auto decoded = wire::decode_clipboard_envelope(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    return 0;
  }
  const auto encoded = wire::encode_clipboard_envelope(*decoded);
  const auto again = wire::decode_clipboard_envelope(encoded);
  if (!again || !(*again == *decoded) || wire::encode_clipboard_envelope(*again) != encoded) {
    __builtin_trap();
  }
  return 0;
}
