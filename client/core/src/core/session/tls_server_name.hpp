#pragma once
// What a multiplexer host text means to TLS: an IP address (certificate must hold it, no
// SNI) or a DNS name (sent as SNI, certificate must match).

#include <string>
#include <string_view>
#include <variant>

#include "base/util/expected.hpp"
#include "core/session/session_error.hpp"

namespace hollesmirn::core::session {

struct TlsServerName {
  enum class Kind { IpAddress, DnsName };
  Kind kind = Kind::DnsName;
  std::string text;
  bool operator==(const TlsServerName&) const = default;
};

// Labels of 1 to 63 letters, digits and "-", at most 253 characters, one trailing dot
// allowed.
[[nodiscard]] bool is_valid_dns_name(std::string_view host);

// Fails with the reason "invalid dns name".
[[nodiscard]] Expected<TlsServerName, std::string> parse_tls_server_name(std::string_view host);

// Passes a name through; a failure becomes Protocol "invalid SNI host {}: {}".
[[nodiscard]] Expected<TlsServerName, SessionError> map_sni_error(
    Expected<TlsServerName, std::string> parsed, std::string_view host);

}  // namespace hollesmirn::core::session
