#pragma once
// Trimming of typed names and addresses: Unicode white space (the White_Space property) at
// both ends, not only ASCII blanks.

#include <string>
#include <string_view>

namespace hollesmirn::native::ui {

[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace hollesmirn::native::ui
