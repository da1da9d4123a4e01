/*
 * Turns a host as a caller gives it into the name a certificate must hold, then puts that name on
 * an X509_VERIFY_PARAM. Address literals go to the IP check, and every other name goes to the host
 * check with partial wildcards refused.
 */
#include "core/tls/peer_name.hpp"

#include <openssl/x509v3.h>

#include <asio/ip/address.hpp>

#include "core/tls/openssl_error.hpp"

namespace hollesmirn::core::tls {

Expected<PeerName, std::string> peer_name_of(std::string_view host) {
  // Brackets around an IPv6 literal come off, so "[::1]" is checked as "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // A NUL would cut the C string short and have a different name checked.
  if (host.empty() || host.find('\0') != std::string_view::npos) {
    return unexpected(std::string("invalid host name for TLS"));
  }
  PeerName name{std::string(host), false};
  asio::error_code not_an_address;
  (void)asio::ip::make_address(name.text, not_an_address);
  name.is_address = !not_an_address;
  // "example.com." becomes "example.com"; a lone "." is kept.
  if (!name.is_address && name.text.size() > 1 && name.text.back() == '.') name.text.pop_back();
  return name;
}

Expected<void, std::string> check_peer_name(X509_VERIFY_PARAM* param, const PeerName& name) {
  if (name.is_address) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.text.c_str()) != 1) {
      return unexpected("TLS address check: " + take_openssl_error());
    }
    return {};
  }
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (X509_VERIFY_PARAM_set1_host(param, name.text.c_str(), name.text.size()) != 1) {
    return unexpected("TLS host name check: " + take_openssl_error());
  }
  return {};
}

}  // namespace hollesmirn::core::tls
