/*
 * Describes one ICE server entry to the JSON layer. Every field may be missing, and optional or
 * empty fields are left out when written. credential_type and expires_at_unix also list camelCase
 * aliases next to their snake_case keys, so either spelling maps to the same member.
 */
#pragma once
// One ICE server entry a Welcome may list. The client has no WebRTC path: the connection
// decodes the list and drops it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/json_record.hpp"

namespace hollesmirn::core::wire {

enum class CredentialType : std::uint8_t { Password, Oauth };

struct WebRtcIceServerConfig {
  std::vector<std::string> urls;
  std::optional<std::string> username;
  std::optional<std::string> credential;
  CredentialType credential_type = CredentialType::Password;
  std::optional<std::uint64_t> expires_at_unix;

  bool operator==(const WebRtcIceServerConfig&) const = default;
};

}  // namespace hollesmirn::core::wire

namespace hollesmirn::core::json {

template <>
struct Names<wire::CredentialType> {
  static constexpr std::array<std::string_view, 2> names = {"password", "oauth"};
};

template <>
struct Record<wire::WebRtcIceServerConfig> {
  using C = wire::WebRtcIceServerConfig;
  static constexpr std::string_view text = "struct WebRtcIceServerConfig";
  static constexpr auto fields = std::tuple{
      field<&C::urls>("urls").with_default().omit_when_empty(),
      field<&C::username>("username").with_default().omit_when_absent(),
      field<&C::credential>("credential").with_default().omit_when_absent(),
      field<&C::credential_type>("credential_type")
          .with_default()
          .omit_when_default()
          .alias("credentialType"),
      field<&C::expires_at_unix>("expires_at_unix")
          .with_default()
          .omit_when_absent()
          .alias("expiresAtUnix"),
  };
};

}  // namespace hollesmirn::core::json
