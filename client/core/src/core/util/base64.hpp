#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding). The decoder is strict: only the canonical
// form is accepted (padding required, no white space, zero trailing bits), so one document has
// exactly one encoding on the wire.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::core::util {

[[nodiscard]] std::string base64_encode(std::string_view bytes);

// The decoded size for `encoded_size` characters, rounded up; what a decode reserves.
[[nodiscard]] constexpr std::size_t base64_decoded_capacity(std::size_t encoded_size) {
  return (encoded_size / 4 + (encoded_size % 4 != 0 ? 1 : 0)) * 3;
}

// The bytes, or a short description of the first fault: "invalid length {}",
// "invalid byte {} at offset {}", "invalid padding at offset {}" or
// "invalid last symbol {} at offset {}" (bytes in decimal).
[[nodiscard]] Expected<std::string, std::string> base64_decode(std::string_view text);

// The same, appending to `out` (left as it was on failure).
[[nodiscard]] Expected<void, std::string> base64_decode_append(std::string_view text,
                                                               std::string& out);

}  // namespace hollesmirn::core::util
