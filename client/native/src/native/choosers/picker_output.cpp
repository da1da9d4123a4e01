/*
 * Splits chooser output at line feeds, trims each piece and drops empty ones: "/a\r\n\n /b" gives
 * "/a" and "/b".
 */
#include "native/choosers/picker_output.hpp"

#include "base/text/unicode_whitespace.hpp"

namespace hollesmirn::native {

std::vector<std::string> parse_picker_lines(std::string_view output) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = output.find('\n');
    const std::string_view line = text::trim_unicode_whitespace(output.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    // The last piece, whether or not a line feed ends it, is handled before the loop ends.
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace hollesmirn::native
