/*
 * Declares the presentation preferences that travel in Hello and Welcome and ties them to the JSON
 * layer. Names gives HeaderMode its lowercase spellings, and Record gives each member a key of the
 * same name. Every field is marked with_default, so a message may omit any of them.
 */
#pragma once
// Presentation preferences carried by Hello and Welcome. The client always sends the
// defaults and keeps the server's without reading them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/json_record.hpp"

namespace hollesmirn::core::wire {

enum class HeaderMode : std::uint8_t { Visible, Compact, Hidden };

struct ClientPreferences {
  HeaderMode header_mode = HeaderMode::Visible;
  bool transfer_drawer_auto_open = true;
  // The value is in milliseconds, so the default of 1200 is 1.2 seconds.
  std::uint64_t transfer_drawer_auto_close_ms = 1200;
  bool popout_first = false;
  std::string client_instruction;

  bool operator==(const ClientPreferences&) const = default;
};

}  // namespace hollesmirn::core::wire

namespace hollesmirn::core::json {

template <>
struct Names<wire::HeaderMode> {
  // Listed in the enum's order: Visible, Compact, Hidden. Reordering one without the other would
  // swap the wire spellings.
  static constexpr std::array<std::string_view, 3> names = {"visible", "compact", "hidden"};
};

template <>
struct Record<wire::ClientPreferences> {
  using P = wire::ClientPreferences;
  static constexpr std::string_view text = "struct ClientPreferences";
  static constexpr auto fields = std::tuple{
      field<&P::header_mode>("header_mode").with_default(),
      field<&P::transfer_drawer_auto_open>("transfer_drawer_auto_open").with_default(),
      field<&P::transfer_drawer_auto_close_ms>("transfer_drawer_auto_close_ms").with_default(),
      field<&P::popout_first>("popout_first").with_default(),
      field<&P::client_instruction>("client_instruction").with_default(),
  };
};

}  // namespace hollesmirn::core::json
