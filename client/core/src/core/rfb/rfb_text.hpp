#pragma once
// The protocol's cut text is Latin-1 while the rest of the program holds UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::core::rfb {

// Every byte is the code point of the same value.
[[nodiscard]] std::string latin1_to_utf8(std::span<const std::uint8_t> latin1);

// One byte per character: the code point below 256, else "?". A malformed UTF-8 stretch is
// one character (U+FFFD) and also becomes "?".
[[nodiscard]] std::vector<std::uint8_t> utf8_to_latin1(std::string_view utf8);

}  // namespace hollesmirn::core::rfb
