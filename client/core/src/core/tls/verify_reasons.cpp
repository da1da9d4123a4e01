/*
 * Watches OpenSSL's peer check without changing its verdict. When a check fails, it runs the same
 * chain again in a new store context whose callback notes each distinct error and carries on. The
 * joined reasons go either to a string the caller set on the context, for the first failure only,
 * or to a string owned by the connection through ex data. verify_reasons reads the string owned by
 * the connection, and free_reasons deletes it when the SSL goes away.
 */
#include "core/tls/verify_reasons.hpp"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace hollesmirn::core::tls {
namespace {

// Free callback for the connection's ex data slot: it deletes the reasons string that
// watch_verification handed over.
void free_reasons(void* /*parent*/, void* reasons, CRYPTO_EX_DATA* /*data*/, int /*index*/,
                  long /*argl*/, void* /*argp*/) {
  delete static_cast<std::string*>(reasons);
}

// The index is allocated once, on first use; later calls reuse it.
int connection_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, free_reasons);
  return index;
}

int context_index() {
  // No free callback here: the sink belongs to the caller, who must outlive the context's
  // handshakes.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

struct StoreContextFree {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

// The second check's callback: note the error and go on, so the next one is found too.
int note_and_go_on(int ok, X509_STORE_CTX* context) {
  if (ok == 0) {
    // The app data is the codes vector that every_reason sets before it verifies.
    auto& codes = *static_cast<std::vector<int>*>(X509_STORE_CTX_get_app_data(context));
    const int code = X509_STORE_CTX_get_error(context);
    // Each error is listed once, even when it occurs on several certificates.
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  // Returning 1 lets X509_verify_cert go on past this error, so later errors are found as well.
  return 1;
}

bool lacks_issuer(int code) {
  return code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
}

// Checks the chain of `failed` again, with its store, certificates and parameters (the name
// checked included), this time to the end.
std::string every_reason(X509_STORE_CTX* failed) {
  std::vector<int> codes;
  // A fresh context leaves the failed one and its handshake untouched.
  std::unique_ptr<X509_STORE_CTX, StoreContextFree> again(X509_STORE_CTX_new());
  if (again &&
      X509_STORE_CTX_init(again.get(), X509_STORE_CTX_get0_store(failed),
                          X509_STORE_CTX_get0_cert(failed),
                          X509_STORE_CTX_get0_untrusted(failed)) == 1 &&
      X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(again.get()),
                             X509_STORE_CTX_get0_param(failed)) == 1) {
    X509_STORE_CTX_set_verify_cb(again.get(), note_and_go_on);
    X509_STORE_CTX_set_app_data(again.get(), &codes);
    (void)X509_verify_cert(again.get());
  }
  // If the second check could not be set up or found nothing, the error that stopped the first
  // check is reported.
  if (codes.empty()) codes.push_back(X509_STORE_CTX_get_error(failed));
  // Without its issuer the first certificate's signature cannot be checked: no news.
  if (std::any_of(codes.begin(), codes.end(), lacks_issuer)) {
    // For example, "unable to get local issuer certificate" together with "unable to verify the
    // first certificate" is reported as the first one alone.
    std::erase(codes, X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE);
  }
  std::string text;
  for (const int code : codes) {
    if (!text.empty()) text += "; ";
    text += X509_verify_cert_error_string(code);
  }
  return text;
}

int watch_verification(int ok, X509_STORE_CTX* context) {
  // Successes pass straight through, and every path returns ok, so the verdict always stays
  // OpenSSL's.
  if (ok != 0) return ok;
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
  // A check with no SSL behind it has no connection or context to record into.
  if (ssl == nullptr) return ok;
  auto* sink =
      static_cast<std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), context_index()));
  if (sink != nullptr) {
    // A sink that already holds text keeps it, so only the first failure on the context is
    // described until the caller empties it.
    if (sink->empty()) *sink = every_reason(context);
  } else if (SSL_get_ex_data(ssl, connection_index()) == nullptr) {
    auto reasons = std::make_unique<std::string>(every_reason(context));
    // Ownership passes to the SSL only if the slot was stored; otherwise the unique_ptr deletes
    // the string.
    if (SSL_set_ex_data(ssl, connection_index(), reasons.get()) == 1) (void)reasons.release();
  }
  return ok;
}

}  // namespace

void verify_peers_collecting_reasons(SSL_CTX* context) {
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, watch_verification);
}

void collect_reasons_into(SSL_CTX* context, std::string* sink) {
  // A null sink makes later failures store their reasons on the connection again.
  SSL_CTX_set_ex_data(context, context_index(), sink);
}

std::string verify_reasons(const SSL* ssl) {
  const auto* reasons = static_cast<const std::string*>(SSL_get_ex_data(ssl, connection_index()));
  // Empty when no failure was recorded on this connection.
  return reasons != nullptr ? *reasons : std::string();
}

}  // namespace hollesmirn::core::tls
