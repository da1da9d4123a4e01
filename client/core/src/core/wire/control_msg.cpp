/*
 * Thin wrappers over the generic JSON codec; the ControlMsg Tagged description selects the
 * alternative.
 */
#include "core/wire/control_msg.hpp"

namespace hollesmirn::core::wire {

std::vector<std::uint8_t> encode_control_msg(const ControlMsg& message) {
  return json::encode(message);
}

json::JsonResult<ControlMsg> decode_control_msg(std::span<const std::uint8_t> payload) {
  return json::decode<ControlMsg>(payload);
}

}  // namespace hollesmirn::core::wire
