#pragma once
// `hollesmirn-probe wire decode TYPE`: one payload in, one line out — "OK " and the value
// written back as compact JSON, or "ERR " and the error's display text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace hollesmirn::probe {

struct WireDecodeResult {
  bool ok = false;
  std::string text;
};

using WireDecoder = WireDecodeResult (*)(std::span<const std::uint8_t> payload);

struct WireType {
  std::string_view name;
  WireDecoder decode;
};

namespace wire_detail {

template <typename E>
std::string error_text(const E& error) {
  if constexpr (requires { error.display(); }) {
    return error.display();
  } else {
    return display(error);  // a free display function next to the error type
  }
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}
inline std::string as_text(const std::string& text) { return text; }

}  // namespace wire_detail

// Decodes with `Decode`, then writes the value back with `Encode` (which may itself return
// a plain buffer or an expected one).
template <auto Decode, auto Encode>
WireDecodeResult decode_and_reencode(std::span<const std::uint8_t> payload) {
  auto decoded = Decode(payload);
  if (!decoded) return {false, wire_detail::error_text(decoded.error())};
  auto encoded = Encode(*decoded);
  if constexpr (requires {
                  encoded.has_value();
                  encoded.error();
                }) {
    if (!encoded) return {false, wire_detail::error_text(encoded.error())};
    return {true, wire_detail::as_text(*encoded)};
  } else {
    return {true, wire_detail::as_text(encoded)};
  }
}

}  // namespace hollesmirn::probe
