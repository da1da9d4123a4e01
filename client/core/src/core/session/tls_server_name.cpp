/*
 * Classifies a host for TLS as an IP literal or as a DNS name checked by length and label rules,
 * and otherwise gives an error. map_sni_error turns that error into a protocol SessionError naming
 * the host.
 */
#include "core/session/tls_server_name.hpp"

#include <asio/ip/address.hpp>

namespace hollesmirn::core::session {

bool is_valid_dns_name(std::string_view host) {
  // One trailing dot is allowed: "a.b." is checked as "a.b".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      // An empty label, as in "a..b" or a leading dot, fails.
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed || ++label > 63) return false;
  }
  // Rejects a name that still ends in a dot after one was removed, as "a.." does.
  return label != 0;
}

Expected<TlsServerName, std::string> parse_tls_server_name(std::string_view host) {
  asio::error_code ec;
  const std::string text(host);
  (void)asio::ip::make_address(text, ec);
  if (!ec) return TlsServerName{TlsServerName::Kind::IpAddress, text};
  if (is_valid_dns_name(host)) return TlsServerName{TlsServerName::Kind::DnsName, text};
  return unexpected(std::string("invalid dns name"));
}

Expected<TlsServerName, SessionError> map_sni_error(Expected<TlsServerName, std::string> parsed,
                                                    std::string_view host) {
  if (parsed) return std::move(parsed).value();
  return unexpected(
      SessionError::protocol("invalid SNI host " + std::string(host) + ": " + parsed.error()));
}

}  // namespace hollesmirn::core::session
