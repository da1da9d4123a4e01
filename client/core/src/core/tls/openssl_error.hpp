#pragma once
// OpenSSL's error queue in words.

#include <string>

namespace hollesmirn::core::tls {

// The oldest error on this thread's queue ("unknown OpenSSL error" when it is empty); the
// queue is cleared, so a later call does not report it again.
[[nodiscard]] std::string take_openssl_error();

}  // namespace hollesmirn::core::tls
