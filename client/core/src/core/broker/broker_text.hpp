#pragma once
// Bounded texts built from what the broker and the network layers say, so neither can put
// an unbounded or malformed text into the user interface.

#include <string>

#include "core/http/http_client.hpp"

namespace hollesmirn::core::broker {

// The error and its causes joined by " — ", longer than 400 bytes cut and followed by "…".
[[nodiscard]] std::string format_error_chain(const http::HttpError& error);

}  // namespace hollesmirn::core::broker
