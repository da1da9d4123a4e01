#pragma once
// The host of a web address as a browser reads it, and whether it is spelt in plain ASCII. A
// browser maps a host in other characters first (full-width digits and letters, a soft hyphen,
// circled letters all become ASCII, "１２７.０.０.１" is 127.0.0.1), so an address is judged
// only when its host already reads as the browser will read it.

#include <string_view>

namespace hollesmirn::text {

// The host of "scheme://authority/...": up to the path, query or fragment (or a backslash,
// which a browser reads as a slash), without the user part and the port; an IPv6 literal
// keeps its brackets. Empty when there is none or the address has no "://".
[[nodiscard]] std::string_view web_address_host(std::string_view url);

// A name of ASCII letters, digits, dots and hyphens, or a bracketed IPv6 literal of hex
// digits, colons and dots; never empty.
[[nodiscard]] bool is_plain_ascii_host(std::string_view host);

}  // namespace hollesmirn::text
