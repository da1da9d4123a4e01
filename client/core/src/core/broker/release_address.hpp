#pragma once
// Which addresses from the broker the update notice may open or show. The release address is
// handed to the desktop's browser, so it must reach the public internet over TLS: a plain
// http: installer can be changed on the way, and a loopback or private host reaches the
// user's own machine or network (a local print server's admin page, a router).

#include <cstddef>
#include <string_view>

namespace hollesmirn::core::broker {

// Longer addresses are never taken.
inline constexpr std::size_t kMaxReleaseAddressBytes = 2048;

// An https address whose host is plain ASCII (letters, digits, dots and hyphens, or a bracketed
// IPv6 address) and, read as a browser reads it (a number in any IPv4 spelling, a trailing
// dot), is not loopback, link-local, private, shared or unspecified, nor a name a stock hosts
// file gives the machine ("localhost.localdomain", "ip6-localhost", its own name); no white
// space, control characters or backslashes anywhere.
[[nodiscard]] bool is_public_https_address(std::string_view url);

// An https address that reads as one line: no white space, control or invisible characters,
// valid UTF-8, and short enough to be shown whole.
[[nodiscard]] bool is_one_line_https_address(std::string_view url);

}  // namespace hollesmirn::core::broker
