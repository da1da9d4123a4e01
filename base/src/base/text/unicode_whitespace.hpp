#pragma once
// Unicode white space (the White_Space property), and trimming it from both ends of a text:
// typed names and addresses, lines of helper-program output, switch values, reasons.

#include <string_view>

namespace hollesmirn::text {

[[nodiscard]] bool is_unicode_whitespace(char32_t code_point);

// `text` without the white space at either end. A malformed UTF-8 stretch is never white
// space (it reads as U+FFFD), so trimming stops at it and keeps its bytes.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace hollesmirn::text
