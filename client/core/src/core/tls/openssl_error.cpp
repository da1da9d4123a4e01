/*
 * Takes the first code from this thread's OpenSSL error queue, empties the queue, and returns the
 * code as text.
 */
#include "core/tls/openssl_error.hpp"

#include <openssl/err.h>

namespace hollesmirn::core::tls {

std::string take_openssl_error() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace hollesmirn::core::tls
