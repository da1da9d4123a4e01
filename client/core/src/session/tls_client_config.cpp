/*
 * Builds asio TLS client contexts that refuse versions below TLS 1.2 and verify the server's
 * certificate; one variant also loads an extra trust anchor file.
 */
#include "session/tls_client_config.hpp"

#include <openssl/ssl.h>

namespace hollesmirn::core {

std::shared_ptr<asio::ssl::context> build_tls_client_config() {
  auto config = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(config->native_handle(), TLS1_2_VERSION);
  config->set_verify_mode(asio::ssl::verify_peer);
  return config;
}

std::shared_ptr<asio::ssl::context> build_tls_client_config_with_anchor(
    const std::string& anchor_file) {
  auto config = build_tls_client_config();
  asio::error_code ignored;
  // A failure to load the file is discarded; the context is returned either way.
  config->load_verify_file(anchor_file, ignored);
  return config;
}

}  // namespace hollesmirn::core
