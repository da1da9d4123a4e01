#pragma once
// The public root certificates the client trusts, built into the program from Debian's
// ca-certificates (Mozilla) set when it is compiled. Nothing is read from the system's trust
// store or from the environment at run time.

#include <cstddef>
#include <string_view>

namespace hollesmirn::core::tls {

// Concatenated PEM certificates, e.g. for libcurl's CURLOPT_CAINFO_BLOB.
std::string_view built_in_roots_pem();
std::size_t built_in_root_count();

}  // namespace hollesmirn::core::tls
