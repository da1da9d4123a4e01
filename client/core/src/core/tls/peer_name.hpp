#pragma once
// The name a peer's certificate must hold, and the check that requires it.

#include <openssl/x509_vfy.h>

#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::core::tls {

// A host as a URL or the multiplexer address gives it ("[::1]", "example.com."), as the name
// the certificate must hold: an IP address, or a DNS name without its final dot.
struct PeerName {
  std::string text;
  bool is_address = false;
};
[[nodiscard]] Expected<PeerName, std::string> peer_name_of(std::string_view host);

// Makes the certificate check of `param` require `name` (no partial wildcards).
[[nodiscard]] Expected<void, std::string> check_peer_name(X509_VERIFY_PARAM* param,
                                                          const PeerName& name);

}  // namespace hollesmirn::core::tls
