#pragma once
// Text conversions at the RFB boundary: the protocol's cut text is Latin-1, names and
// reasons are bytes that should be UTF-8, and the rest of the program holds UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::core {

// Every byte is the code point of the same value.
[[nodiscard]] std::string latin1_to_utf8(std::span<const std::uint8_t> latin1);

// One byte per character: the code point below 256, else "?". A byte that does not start a
// valid UTF-8 sequence also becomes "?".
[[nodiscard]] std::vector<std::uint8_t> utf8_to_latin1(std::string_view utf8);

// Invalid UTF-8 sequences become U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace hollesmirn::core
