#pragma once
// Every reason a certificate check finds, not only the first one OpenSSL stops at: a
// self-signed certificate that has expired and names another host says all three, so a user
// learns what is wrong with it. The collector only watches; the verdict stays OpenSSL's.
//
//   verify_peers_collecting_reasons(context);         // once per context
//   ... handshake fails ...
//   std::string why = verify_reasons(ssl);              // "self-signed certificate; ..."

#include <openssl/ssl.h>

#include <string>

namespace hollesmirn::core::tls {

// Peers on `context` are verified (SSL_VERIFY_PEER), with the collector watching.
void verify_peers_collecting_reasons(SSL_CTX* context);

// For a context whose connections the caller never holds (libcurl's): the collector writes
// the first failed check's reasons into `sink`, which must outlive every handshake on it.
// Without a sink the reasons stay with the connection, for verify_reasons.
void collect_reasons_into(SSL_CTX* context, std::string* sink);

// The reasons found on this connection, joined by "; ", or empty when none was found.
[[nodiscard]] std::string verify_reasons(const SSL* ssl);

}  // namespace hollesmirn::core::tls
