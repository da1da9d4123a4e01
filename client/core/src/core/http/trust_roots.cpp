/*
 * Hands out the client's built-in trusted roots, as PEM text, from the TLS module.
 */
#include "core/http/trust_roots.hpp"

#include "core/tls/root_certificates.hpp"

namespace hollesmirn::core::http {

std::string_view built_in_roots_pem() { return tls::built_in_roots_pem(); }

}  // namespace hollesmirn::core::http
