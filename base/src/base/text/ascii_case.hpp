#pragma once
// ASCII-only case folding, for the protocol words, schemes, host names and option values that
// are matched without regard to case. Every other byte is left as it is.

#include <string>
#include <string_view>

namespace hollesmirn::text {

[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] std::string ascii_lower(std::string_view text);

[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

[[nodiscard]] bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace hollesmirn::text
