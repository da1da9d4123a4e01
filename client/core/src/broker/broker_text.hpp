#pragma once
// Bounded texts built from what the broker and the network layers say, so neither can put
// an unbounded or malformed text into the user interface.

#include <cstddef>
#include <string>
#include <string_view>

#include "http/http_client.hpp"

namespace hollesmirn::core {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// Valid UTF-8 cut at the last character boundary not after `max_bytes`.
[[nodiscard]] std::string_view shorten_utf8(std::string_view text, std::size_t max_bytes);

// The error and its causes joined by " — ", longer than 400 bytes cut and followed by "…".
[[nodiscard]] std::string format_error_chain(const http::HttpError& error);

}  // namespace hollesmirn::core
