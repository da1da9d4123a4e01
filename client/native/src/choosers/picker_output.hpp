#pragma once
// What the chooser programs print, turned into the chosen paths.

#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

// One path per line; surrounding white space (a CR before the LF too) and empty lines go.
[[nodiscard]] std::vector<std::string> parse_picker_lines(std::string_view output);

// kdialog prints several chosen files on one line, separated by spaces. A single line with
// a space that names no existing entry is taken as such a list; anything else is one path
// per line.
[[nodiscard]] std::vector<std::string> parse_kdialog_output(std::string_view output);

}  // namespace hollesmirn::native
