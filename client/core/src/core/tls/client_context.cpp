/*
 * Builds the TLS client context and prepares each connection. make_client_context requires TLS 1.2
 * or later, installs verification that collects failure reasons, and trusts only the built-in
 * roots plus an optional extra anchor. prepare_connection sets SNI for DNS names and hands the
 * expected peer name to check_peer_name. describe_handshake_failure later turns a failed handshake
 * into text, using the collected reasons.
 */
#include "core/tls/client_context.hpp"

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "core/tls/openssl_error.hpp"
#include "core/tls/root_certificates.hpp"
#include "core/tls/verify_reasons.hpp"

namespace hollesmirn::core::tls {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// Adds every PEM certificate in `pem` to the trust store.
Expected<void, std::string> trust_certificates(X509_STORE* store, std::string_view pem,
                                               std::string_view what) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return unexpected(take_openssl_error());
  int added = 0;
  // Each turn reads the next certificate. The unique_ptr frees it after adding, since
  // X509_STORE_add_cert takes its own reference.
  while (std::unique_ptr<X509, X509Free> certificate{
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
    if (X509_STORE_add_cert(store, certificate.get()) != 1) {
      return unexpected(std::string(what) + ": " + take_openssl_error());
    }
    ++added;
  }
  ERR_clear_error();  // the end of the text reads as "no start line"
  // A text with no certificate in it, empty or not, fails with its label, e.g. "extra trust
  // anchor: no PEM certificate".
  if (added == 0) return unexpected(std::string(what) + ": no PEM certificate");
  return {};
}

}  // namespace

Expected<std::shared_ptr<asio::ssl::context>, std::string> make_client_context(
    const ClientTlsConfig& config) {
  std::shared_ptr<asio::ssl::context> context;
  try {
    // asio reports a failed context creation by throwing; the exception is turned into an error
    // value here.
    context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  } catch (const std::system_error& failure) {
    return unexpected(std::string("TLS context: ") + failure.what());
  }
  SSL_CTX* native = context->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
    return unexpected("TLS context: " + take_openssl_error());
  }
  verify_peers_collecting_reasons(native);
  // The context starts with an empty store; the system's trust settings are never loaded.
  X509_STORE* store = SSL_CTX_get_cert_store(native);
  // The built-in roots go in first; a failure in either source stops the whole context.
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
  auto name = peer_name_of(host);
  if (!name) return unexpected(std::move(name).error());
  // SNI carries names only; an address must be listed in the certificate.
  if (!name->is_address && SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                    name->text.data()) != 1) {
    return unexpected("TLS server name: " + take_openssl_error());
  }
  // The connection's verify parameters and the parsed name go to check_peer_name, whose result
  // becomes this function's result.
  return check_peer_name(SSL_get0_param(ssl), *name);
}

std::string describe_handshake_failure(SSL* ssl, const std::error_code& error) {
  std::string text = error.message();
  // A result other than X509_V_OK means certificate checking failed. The reasons collected during
  // verification are preferred, and OpenSSL's single string for the code is used only when none
  // were gathered.
  const long verdict = SSL_get_verify_result(ssl);
  if (verdict != X509_V_OK) {
    const std::string every = verify_reasons(ssl);
    text += ": ";
    text += every.empty() ? X509_verify_cert_error_string(verdict) : every;
  }
  return text;
}

}  // namespace hollesmirn::core::tls
