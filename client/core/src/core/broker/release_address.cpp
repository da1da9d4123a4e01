#include "core/broker/release_address.hpp"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text/ascii_case.hpp"
#include "base/text/bounded_text.hpp"
#include "base/text/web_address_host.hpp"

namespace hollesmirn::core::broker {
namespace {

constexpr std::string_view kHttps = "https://";

// The names a stock hosts file gives the machine itself (Debian's, Fedora's) and the IPv6
// names beside them; every name under .localhost and .localdomain is the machine as well.
constexpr std::array<std::string_view, 13> kLoopbackNames = {
    "localhost",    "localhost.localdomain",   "localhost4",    "localhost4.localdomain4",
    "localhost6",   "localhost6.localdomain6", "ip6-localhost", "ip6-loopback",
    "ip6-localnet", "ip6-mcastprefix",         "ip6-allnodes",  "ip6-allrouters",
    "ip6-allhosts"};
constexpr std::array<std::string_view, 2> kLoopbackSuffixes = {".localhost", ".localdomain"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// One part of an IPv4 host as a browser reads it: decimal, octal with a leading 0, hex with 0x.
std::optional<std::uint64_t> ipv4_part(std::string_view part) {
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    int digit = -1;
    if (is_ascii_digit(c)) digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> labels_of(std::string_view host) {
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    labels.push_back(host.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels;
}

// A host whose last label is a number is an IPv4 address to a browser ("127.1", "2130706433",
// "0x7f.0.0.1"); none when it is not such a host, or the address when it is one.
struct Ipv4Reading {
  bool numeric = false;
  std::optional<std::uint32_t> address;
};

Ipv4Reading read_ipv4(std::string_view host) {
  const std::vector<std::string_view> labels = labels_of(host);
  const std::string_view last = labels.back();
  const bool numeric_last = !last.empty() && (is_ascii_digit(last[0]) ||
                                              text::starts_with_ignoring_ascii_case(last, "0x"));
  if (!numeric_last) return {};
  if (labels.size() > 4) return {true, std::nullopt};
  std::vector<std::uint64_t> parts;
  for (const std::string_view label : labels) {
    const auto part = label.empty() ? std::nullopt : ipv4_part(label);
    if (!part) return {true, std::nullopt};
    parts.push_back(*part);
  }
  // The last part fills the bytes the others leave.
  const std::size_t leading = parts.size() - 1;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < leading; ++i) {
    if (parts[i] > 255) return {true, std::nullopt};
    address |= parts[i] << (24 - 8 * i);
  }
  if (parts.back() >= (std::uint64_t{1} << (8 * (4 - leading)))) return {true, std::nullopt};
  address |= parts.back();
  return {true, static_cast<std::uint32_t>(address)};
}

bool in_block(std::uint32_t address, std::uint32_t block, int prefix) {
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (address & mask) == block;
}

bool is_public_ipv4(std::uint32_t a) {
  return !(in_block(a, 0x00000000, 8) ||   // this network, unspecified
           in_block(a, 0x0A000000, 8) ||   // private
           in_block(a, 0x64400000, 10) ||  // shared (carrier-grade NAT)
           in_block(a, 0x7F000000, 8) ||   // loopback
           in_block(a, 0xA9FE0000, 16) ||  // link-local
           in_block(a, 0xAC100000, 12) ||  // private
           in_block(a, 0xC0A80000, 16) ||  // private
           in_block(a, 0xE0000000, 3));    // multicast, reserved, broadcast
}

bool is_public_ipv6(std::string_view bracketed) {
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  std::array<std::uint8_t, 16> b{};
  if (inner.find('%') != std::string::npos || inet_pton(AF_INET6, inner.c_str(), b.data()) != 1) {
    return false;
  }
  const bool zeros_to_10 = std::all_of(b.begin(), b.begin() + 10, [](auto x) { return x == 0; });
  if (zeros_to_10 && b[10] == 0xFF && b[11] == 0xFF) {  // an IPv4 address written as IPv6
    return is_public_ipv4(static_cast<std::uint32_t>(b[12]) << 24 |
                          static_cast<std::uint32_t>(b[13]) << 16 |
                          static_cast<std::uint32_t>(b[14]) << 8 | b[15]);
  }
  const bool zeros_to_15 =
      zeros_to_10 && std::all_of(b.begin() + 10, b.begin() + 15, [](auto x) { return x == 0; });
  if (zeros_to_15 && b[15] <= 1) return false;              // unspecified, loopback
  if ((b[0] & 0xFE) == 0xFC) return false;                  // unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;  // site-local
  if (b[0] == 0xFF) return false;                           // multicast
  return true;
}

// The machine's own name, and its first label: a stock Debian hosts file maps it to 127.0.1.1.
std::vector<std::string> own_host_names() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return {};
  const std::string whole(name.data());
  return {whole, whole.substr(0, whole.find('.'))};
}

bool is_loopback_name(std::string_view host) {
  for (const std::string_view name : kLoopbackNames) {
    if (text::equals_ignoring_ascii_case(host, name)) return true;
  }
  for (const std::string_view suffix : kLoopbackSuffixes) {
    if (host.size() > suffix.size() &&
        text::equals_ignoring_ascii_case(host.substr(host.size() - suffix.size()), suffix)) {
      return true;
    }
  }
  static const std::vector<std::string> own = own_host_names();
  return std::any_of(own.begin(), own.end(), [host](const std::string& name) {
    return text::equals_ignoring_ascii_case(host, name);
  });
}

}  // namespace

bool is_public_https_address(std::string_view url) {
  if (url.size() > kMaxReleaseAddressBytes || !text::starts_with_ignoring_ascii_case(url, kHttps)) {
    return false;
  }
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '\\') return false;
  }
  // Judged only as the browser will read it: a host in other characters it maps first.
  std::string_view host = text::web_address_host(url);
  if (!text::is_plain_ascii_host(host)) return false;
  if (host.front() == '[') return is_public_ipv6(host);
  if (host.back() == '.') host.remove_suffix(1);
  if (host.empty() || is_loopback_name(host)) return false;
  const Ipv4Reading ipv4 = read_ipv4(host);
  if (ipv4.numeric) return ipv4.address && is_public_ipv4(*ipv4.address);
  return true;
}

bool is_one_line_https_address(std::string_view url) {
  return text::starts_with_ignoring_ascii_case(url, kHttps) && url.size() > kHttps.size() &&
         url.find(' ') == std::string_view::npos && text::one_line_for_display(url) == url;
}

}  // namespace hollesmirn::core::broker
