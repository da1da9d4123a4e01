#pragma once
// What the session engine writes and reads on the control channel: the Hello, keep-alive
// Pings, the Welcome (or a refusal) and Pongs. Every other control message is ignored.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/session_welcome.hpp"

namespace hollesmirn::core::session {

// Version 1, encoder preference "zrle", the default client preferences.
[[nodiscard]] std::vector<std::uint8_t> encode_hello(std::string_view session_id,
                                                     std::string_view capability);
[[nodiscard]] std::vector<std::uint8_t> encode_ping(std::uint64_t n, std::uint64_t ts_us);

// The ping number of a Pong; nullopt for anything else, undecodable payloads included.
[[nodiscard]] std::optional<std::uint64_t> pong_number(std::span<const std::uint8_t> payload);

// One control frame read while waiting for the Welcome.
struct WelcomeStep {
  enum class Kind { Welcome, Disconnect, Ignored, Invalid };
  Kind kind = Kind::Ignored;
  SessionWelcome welcome;  // Welcome
  std::string text;        // Disconnect: the reason; Invalid: the JSON error's text
};

[[nodiscard]] WelcomeStep read_welcome_step(std::span<const std::uint8_t> payload);

}  // namespace hollesmirn::core::session
