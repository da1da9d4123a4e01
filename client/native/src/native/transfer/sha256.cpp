/*
 * Wraps one OpenSSL EVP digest context per hasher: the constructor binds it to SHA-256, update
 * feeds bytes in the order given, finish writes the 32-byte digest, and sha256_of does all three
 * for one buffer.
 */
#include "native/transfer/sha256.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace hollesmirn::native {

void Sha256::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // Only an allocation failure can make these fail.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 unavailable");
  }
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span is skipped, so its data pointer, which may be null, never reaches OpenSSL.
  if (bytes.empty()) return;
  EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
  return digest;
}

Sha256Digest sha256_of(std::span<const std::uint8_t> bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

void release_thread_hash_state() { OPENSSL_thread_stop(); }

}  // namespace hollesmirn::native
