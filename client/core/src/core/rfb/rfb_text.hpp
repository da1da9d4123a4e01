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
// The same for bytes read into a string, which an ASCII text keeps: a cut text may be 16 MiB.
[[nodiscard]] std::string latin1_to_utf8(std::string latin1);

// Whether cut text carries the UTF-8 text whole: valid, and no character above U+00FF.
[[nodiscard]] bool latin1_carries(std::string_view utf8);

// One byte per character: the code point below 256, else "?". A malformed UTF-8 stretch is
// one character (U+FFFD) and also becomes "?".
[[nodiscard]] std::vector<std::uint8_t> utf8_to_latin1(std::string_view utf8);

}  // namespace hollesmirn::core::rfb
