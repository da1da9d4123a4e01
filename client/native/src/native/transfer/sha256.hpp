#pragma once
// SHA-256 through OpenSSL's EVP interface, fed piece by piece.

#include <cstdint>
#include <memory>
#include <span>

#include "native/transfer/transfer_state.hpp"

struct evp_md_ctx_st;

namespace hollesmirn::native {

class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; the hasher is spent afterwards.
  [[nodiscard]] Sha256Digest finish();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
};

[[nodiscard]] Sha256Digest sha256_of(std::span<const std::uint8_t> bytes);

// Frees what OpenSSL keeps for the calling thread. A detached thread that hashed calls it
// before it lets go of what others wait on, so nothing of it is left once they see it done.
void release_thread_hash_state();

}  // namespace hollesmirn::native
