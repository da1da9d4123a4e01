/*
 * Builds shared TLS client contexts from the tls settings, with or without extra PEM anchors read
 * from a file. When building fails, it falls back to a context that verifies the peer against no
 * trust roots.
 */
#include "core/session/tls_client_config.hpp"

#include <openssl/ssl.h>

#include <fstream>
#include <sstream>

#include "core/tls/client_context.hpp"

namespace hollesmirn::core::session {

namespace {

// Never expected: the built-in roots always load. Trusting nothing keeps a failure closed.
std::shared_ptr<asio::ssl::context> trusting_nothing() {
  auto config = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(config->native_handle(), TLS1_2_VERSION);
  config->set_verify_mode(asio::ssl::verify_peer);
  return config;
}

std::shared_ptr<asio::ssl::context> make_config(tls::ClientTlsConfig settings) {
  auto config = tls::make_client_context(settings);
  // make_client_context returns an expected; on error the fallback context has no roots loaded, so
  // peer verification cannot succeed.
  return config ? *config : trusting_nothing();
}

}  // namespace

std::shared_ptr<asio::ssl::context> build_tls_client_config() { return make_config({}); }

std::shared_ptr<asio::ssl::context> build_tls_client_config_with_anchor(
    const std::string& anchor_file) {
  std::ifstream file(anchor_file);
  std::ostringstream pem;
  // Reads the whole file into one string, passed as the config's first field.
  pem << file.rdbuf();
  return make_config(tls::ClientTlsConfig{pem.str()});
}

}  // namespace hollesmirn::core::session
