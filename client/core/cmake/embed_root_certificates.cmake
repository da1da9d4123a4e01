# Writes OUTPUT: a C++ source defining the built-in trust anchors, the PEM certificates of
# Debian's Mozilla set (every *.crt in SOURCE_DIR, in name order) concatenated.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_root_certificates.cmake
file(GLOB certificates "${SOURCE_DIR}/*.crt")
list(SORT certificates)
list(LENGTH certificates count)
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates found in ${SOURCE_DIR} (package ca-certificates)")
endif()

set(pem "")
foreach(certificate IN LISTS certificates)
  file(READ "${certificate}" text)
  if(NOT text MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "${certificate} holds no PEM certificate")
  endif()
  string(APPEND pem "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND pem "\n")
  endif()
endforeach()

# Bytes as a character array: no string-literal length limits, no escaping questions.
file(WRITE "${OUTPUT}.tmp" "${pem}")
file(READ "${OUTPUT}.tmp" hex HEX)
file(REMOVE "${OUTPUT}.tmp")
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")

file(WRITE "${OUTPUT}.new" "// Generated at build time from ${SOURCE_DIR} (${count} certificates). Do not edit.
#include \"core/tls/root_certificates.hpp\"

namespace hollesmirn::core::tls {
namespace {
constexpr char kRootsPem[${size}] = {
${bytes}
};
}  // namespace

std::string_view built_in_roots_pem() { return std::string_view(kRootsPem, sizeof kRootsPem); }

std::size_t built_in_root_count() { return ${count}; }

}  // namespace hollesmirn::core::tls
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
