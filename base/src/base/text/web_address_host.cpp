/*
 * Narrows the address to its host by cutting string views out of the input, then checks the host's
 * characters. The results are views into `url`, so they are valid only while it is.
 */
#include "base/text/web_address_host.hpp"

#include <algorithm>

namespace hollesmirn::text {
namespace {

bool is_ascii_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string_view web_address_host(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // An unclosed '[' gives empty. Otherwise anything after ']', such as ":8080", is dropped.
    return close == std::string_view::npos ? std::string_view{} : authority.substr(0, close + 1);
  }
  // "host:8080" gives "host"; without a colon the whole authority is kept.
  return authority.substr(0, authority.find(':'));
}

bool is_plain_ascii_host(std::string_view host) {
  // Only a host that starts with '[' and ends with ']' is checked against the IPv6 alphabet;
  // everything else must be a name.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    const std::string_view inner = host.substr(1, host.size() - 2);
    return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
      return is_hex_digit(c) || c == ':' || c == '.';
    });
  }
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return is_ascii_letter_or_digit(c) || c == '.' || c == '-';
  });
}

}  // namespace hollesmirn::text
