#pragma once
// Bounded texts built from what the broker and the network layers say, so neither can put
// an unbounded or malformed text into the user interface.

#include <cstddef>
#include <string>
#include <string_view>

#include "http/http_client.hpp"
#include "text/utf8.hpp"

namespace hollesmirn::core {

// The text helpers under the names the side-channel services still call them by.
using text::shorten_utf8;
using text::utf8_lossy;

// The error and its causes joined by " — ", longer than 400 bytes cut and followed by "…".
[[nodiscard]] std::string format_error_chain(const http::HttpError& error);

}  // namespace hollesmirn::core
