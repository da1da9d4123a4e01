// Any payload: decoding never fails badly, and whatever decodes is written back to a text
// that decodes to the same message and is written the same way again.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/wire/control_msg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollesmirn::core;
  auto message = wire::decode_control_msg(std::span(data, size));
  if (!message) {
    if (message.error().message.empty()) std::abort();
    return 0;
  }
  const auto text = wire::encode_control_msg(*message);
  auto again = wire::decode_control_msg(text);
  if (!again || !(*again == *message) || wire::encode_control_msg(*again) != text) std::abort();
  return 0;
}
