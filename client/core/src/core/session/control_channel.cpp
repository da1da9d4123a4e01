/*
 * Builds the control messages the session engine sends (Hello and Ping) and sorts the ones it
 * reads back. A decoded message becomes either a Pong number or a WelcomeStep. Payloads that fail
 * to decode give nullopt or an Invalid step instead of an error.
 */
#include "core/session/control_channel.hpp"

#include "base/text/bounded_text.hpp"

namespace hollesmirn::core::session {

std::vector<std::uint8_t> encode_hello(std::string_view session_id, std::string_view capability) {
  const wire::ControlMsg hello = wire::Hello{
      std::string(session_id), std::string(capability), 1, wire::EncoderPreference::Zrle, {}};
  return wire::encode_control_msg(hello);
}

std::vector<std::uint8_t> encode_ping(std::uint64_t n, std::uint64_t ts_us) {
  const wire::ControlMsg ping = wire::Ping{n, ts_us};
  return wire::encode_control_msg(ping);
}

std::optional<std::uint64_t> pong_number(std::span<const std::uint8_t> payload) {
  auto message = wire::decode_control_msg(payload);
  if (!message) return std::nullopt;
  if (const auto* pong = std::get_if<wire::Pong>(&*message)) return pong->n;
  return std::nullopt;
}

WelcomeStep read_welcome_step(std::span<const std::uint8_t> payload) {
  auto message = wire::decode_control_msg(payload);
  // A payload that does not decode gives an Invalid step carrying the decoder's error text.
  if (!message) return {WelcomeStep::Kind::Invalid, {}, message.error().display()};
  if (auto* welcome = std::get_if<wire::Welcome>(&*message)) {
    return {WelcomeStep::Kind::Welcome, session_welcome_from(std::move(*welcome)), {}};
  }
  if (auto* refusal = std::get_if<wire::Disconnect>(&*message)) {
    // The refusal reason is cut to kKeptTextBytes, with an ellipsis, before it becomes the step's
    // text.
    return {WelcomeStep::Kind::Disconnect,
            {},
            text::cut_with_ellipsis(refusal->reason, text::kKeptTextBytes)};
  }
  // Any other message gives the default step, Kind::Ignored, so the caller reads the next frame.
  return {};
}

}  // namespace hollesmirn::core::session
