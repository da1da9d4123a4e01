#include "core/tls/client_context.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <asio/ip/address.hpp>

#include "core/tls/root_certificates.hpp"

namespace hollesmirn::core::tls {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

std::string last_openssl_error() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Adds every PEM certificate in `pem` to the trust store.
Expected<void, std::string> trust_certificates(X509_STORE* store, std::string_view pem,
                                               std::string_view what) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return unexpected(last_openssl_error());
  int added = 0;
  while (std::unique_ptr<X509, X509Free> certificate{
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
    if (X509_STORE_add_cert(store, certificate.get()) != 1) {
      return unexpected(std::string(what) + ": " + last_openssl_error());
    }
    ++added;
  }
  ERR_clear_error();  // the end of the text reads as "no start line"
  if (added == 0) return unexpected(std::string(what) + ": no PEM certificate");
  return {};
}

}  // namespace

Expected<std::shared_ptr<asio::ssl::context>, std::string> make_client_context(
    const ClientTlsConfig& config) {
  std::shared_ptr<asio::ssl::context> context;
  try {
    context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  } catch (const std::system_error& failure) {
    return unexpected(std::string("TLS context: ") + failure.what());
  }
  SSL_CTX* native = context->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
    return unexpected("TLS context: " + last_openssl_error());
  }
  SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
  // The context starts with an empty store; the system's trust settings are never loaded.
  X509_STORE* store = SSL_CTX_get_cert_store(native);
  if (auto added = trust_certificates(store, built_in_roots_pem(), "built-in roots"); !added) {
    return unexpected(added.error());
  }
  if (config.extra_trust_anchor_pem) {
    auto added = trust_certificates(store, *config.extra_trust_anchor_pem, "extra trust anchor");
    if (!added) return unexpected(added.error());
  }
  return context;
}

Expected<void, std::string> prepare_connection(SSL* ssl, std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // A NUL would cut the C string short and have a different name checked.
  if (host.empty() || host.find('\0') != std::string_view::npos) {
    return unexpected(std::string("invalid host name for TLS"));
  }
  const std::string name(host);
  asio::error_code not_an_address;
  (void)asio::ip::make_address(name, not_an_address);
  if (!not_an_address) {
    // An IP literal: no SNI (names only), the certificate must list the address.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) != 1) {
      return unexpected("TLS address check: " + last_openssl_error());
    }
    return {};
  }
  std::string dns_name = name;
  if (dns_name.size() > 1 && dns_name.back() == '.') dns_name.pop_back();
  if (SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, dns_name.data()) !=
      1) {
    return unexpected("TLS server name: " + last_openssl_error());
  }
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set1_host(ssl, dns_name.c_str()) != 1) {
    return unexpected("TLS host name check: " + last_openssl_error());
  }
  return {};
}

std::string describe_handshake_failure(SSL* ssl, const std::error_code& error) {
  std::string text = error.message();
  const long verdict = SSL_get_verify_result(ssl);
  if (verdict != X509_V_OK) {
    text += ": ";
    text += X509_verify_cert_error_string(verdict);
  }
  return text;
}

}  // namespace hollesmirn::core::tls
