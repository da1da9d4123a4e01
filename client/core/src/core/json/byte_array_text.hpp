#pragma once
// Reading byte arrays written as JSON arrays of decimal numbers ("[0,17,255]"), the form file
// chunks travel in: a 64 KiB chunk is about 230 KiB of such text. The fast path here handles
// the compact form every writer produces; anything else is left to the generic reader, which
// owns the error texts.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hollesmirn::core::json {

// Reads `array_text` when it is exactly one compact array of plain numbers 0..255: '[', then
// digits and single commas, then ']' (no blanks, signs, fractions, leading zeros or empty
// members). Returns nothing for every other text, valid or not.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_plain_byte_array(
    std::string_view array_text);

}  // namespace hollesmirn::core::json
