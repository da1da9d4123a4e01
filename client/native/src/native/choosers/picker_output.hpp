#pragma once
// What the chooser programs print, turned into the chosen paths.

#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

// One path per line; surrounding white space (a CR before the LF too) and empty lines go.
[[nodiscard]] std::vector<std::string> parse_picker_lines(std::string_view output);

}  // namespace hollesmirn::native
