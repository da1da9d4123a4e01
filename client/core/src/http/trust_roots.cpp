#include "http/trust_roots.hpp"

#if __has_include("tls/built_in_roots.hpp")
#include "tls/built_in_roots.hpp"
#define HOLLESMIRN_HAVE_BUILT_IN_ROOTS 1
#endif

namespace hollesmirn::core::http {

std::string_view built_in_roots_pem() {
#ifdef HOLLESMIRN_HAVE_BUILT_IN_ROOTS
  return ::hollesmirn::core::built_in_roots_pem();
#else
  // Until the generated set is in the build nothing public is trusted.
  return {};
#endif
}

}  // namespace hollesmirn::core::http
