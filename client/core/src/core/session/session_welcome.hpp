/*
 * Keeps the parts of the server's Welcome that a session uses. session_welcome_from takes the
 * Welcome by value, moves the channel list and client preferences out of it, and copies the
 * geometry, abilities and encoder preference.
 */
#pragma once
// What the connect keeps of the server's Welcome (its ICE server list is dropped).

#include <cstdint>
#include <utility>
#include <vector>

#include "core/wire/abilities.hpp"
#include "core/wire/client_preferences.hpp"
#include "core/wire/control_msg.hpp"

namespace hollesmirn::core::session {

struct SessionWelcome {
  std::pair<std::uint32_t, std::uint32_t> geometry{};
  std::vector<std::uint8_t> channels;
  wire::Abilities abilities;
  // Zrle unless a Welcome sets another preference.
  wire::EncoderPreference encoder_preference = wire::EncoderPreference::Zrle;
  wire::ClientPreferences client_preferences;

  bool operator==(const SessionWelcome&) const = default;
};

[[nodiscard]] inline SessionWelcome session_welcome_from(wire::Welcome welcome) {
  return SessionWelcome{welcome.geometry, std::move(welcome.channels), welcome.abilities,
                        welcome.encoder_preference, std::move(welcome.client_preferences)};
}

}  // namespace hollesmirn::core::session
