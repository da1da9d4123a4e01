/*
 * Defines the control channel's five message types as the alternatives of one variant and
 * describes each of them to the JSON layer, so the generic encode and decode can handle all of
 * them. The Tagged specialization names the alternatives in variant order, and the value of the
 * "type" key selects which one is read. Hello and Welcome reuse the preference and ICE records
 * from their own headers, and Welcome also carries the Abilities flags. Ping and Pong have the
 * same two fields, n and ts_us.
 */
#pragma once
// The control channel's messages (channel 0): Hello and Ping from the client; Welcome,
// Pong and Disconnect from the server. Tagged by "type".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/json_record.hpp"
#include "core/wire/abilities.hpp"
#include "core/wire/client_preferences.hpp"
#include "core/wire/ice_server_config.hpp"

namespace hollesmirn::core::wire {

// Shared by Hello and Welcome. Zrle is the default in both, and its wire spelling is "zrle".
enum class EncoderPreference : std::uint8_t { Zrle, H264, Av1 };

// Holds the session's capability: never log it.
struct Hello {
  std::string sid;
  std::string cap;
  std::uint8_t ver = 1;
  EncoderPreference encoder_preference = EncoderPreference::Zrle;
  ClientPreferences client_preferences;

  bool operator==(const Hello&) const = default;
};

struct Welcome {
  std::pair<std::uint32_t, std::uint32_t> geometry{};
  std::vector<std::uint8_t> channels;
  Abilities abilities;
  EncoderPreference encoder_preference = EncoderPreference::Zrle;
  ClientPreferences client_preferences;
  std::vector<WebRtcIceServerConfig> ice_servers;

  bool operator==(const Welcome&) const = default;
};

struct Ping {
  std::uint64_t n = 0;
  std::uint64_t ts_us = 0;

  bool operator==(const Ping&) const = default;
};

struct Pong {
  std::uint64_t n = 0;
  std::uint64_t ts_us = 0;

  bool operator==(const Pong&) const = default;
};

struct Disconnect {
  std::string reason;

  bool operator==(const Disconnect&) const = default;
};

using ControlMsg = std::variant<Hello, Welcome, Ping, Pong, Disconnect>;

// Compact JSON, "type" first. Cannot fail.
[[nodiscard]] std::vector<std::uint8_t> encode_control_msg(const ControlMsg& message);
// One frame payload holding exactly one JSON text.
[[nodiscard]] json::JsonResult<ControlMsg> decode_control_msg(
    std::span<const std::uint8_t> payload);

}  // namespace hollesmirn::core::wire

namespace hollesmirn::core::json {

template <>
struct Names<wire::EncoderPreference> {
  // Listed in the enum's order: Zrle, H264, Av1. Keep the two lists aligned.
  static constexpr std::array<std::string_view, 3> names = {"zrle", "h264", "av1"};
};

template <>
struct Record<wire::Hello> {
  static constexpr std::string_view text = "struct variant ControlMsg::Hello";
  // sid, cap and ver are not marked with_default, so a Hello must carry them. Only
  // encoder_preference and client_preferences may be left out.
  static constexpr auto fields = std::tuple{
      field<&wire::Hello::sid>("sid"),
      field<&wire::Hello::cap>("cap"),
      field<&wire::Hello::ver>("ver"),
      field<&wire::Hello::encoder_preference>("encoder_preference").with_default(),
      field<&wire::Hello::client_preferences>("client_preferences").with_default(),
  };
};

template <>
struct Record<wire::Welcome> {
  static constexpr std::string_view text = "struct variant ControlMsg::Welcome";
  // geometry and channels have no default, so a Welcome must carry both. ice_servers may be
  // missing, and an empty list writes no key.
  static constexpr auto fields = std::tuple{
      field<&wire::Welcome::geometry>("geometry"),
      field<&wire::Welcome::channels>("channels"),
      field<&wire::Welcome::abilities>("abilities").with_default(),
      field<&wire::Welcome::encoder_preference>("encoder_preference").with_default(),
      field<&wire::Welcome::client_preferences>("client_preferences").with_default(),
      field<&wire::Welcome::ice_servers>("ice_servers").with_default().omit_when_empty(),
  };
};

template <>
struct Record<wire::Ping> {
  static constexpr std::string_view text = "struct variant ControlMsg::Ping";
  // Ping uses the same two keys as Pong, so only the "type" tag tells the two messages apart.
  static constexpr auto fields =
      std::tuple{field<&wire::Ping::n>("n"), field<&wire::Ping::ts_us>("ts_us")};
};

template <>
struct Record<wire::Pong> {
  static constexpr std::string_view text = "struct variant ControlMsg::Pong";
  static constexpr auto fields =
      std::tuple{field<&wire::Pong::n>("n"), field<&wire::Pong::ts_us>("ts_us")};
};

template <>
struct Record<wire::Disconnect> {
  static constexpr std::string_view text = "struct variant ControlMsg::Disconnect";
  static constexpr auto fields = std::tuple{field<&wire::Disconnect::reason>("reason")};
};

template <>
struct Tagged<wire::ControlMsg> {
  // Listed in variant order, from index 0 "hello" for Hello to index 4 "disconnect" for
  // Disconnect. A new alternative needs its name at the same position.
  static constexpr std::string_view tag_key = "type";
  static constexpr std::string_view text = "internally tagged enum ControlMsg";
  static constexpr std::array<std::string_view, 5> names = {"hello", "welcome", "ping", "pong",
                                                            "disconnect"};
};

}  // namespace hollesmirn::core::json
