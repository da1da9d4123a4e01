/*
 * Turns chooser output into path lists. Lines are split at LF, trimmed of Unicode white space, and
 * dropped when empty. kdialog output may have its single line split further at white space.
 */
#include "choosers/picker_output.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "text/unicode_whitespace.hpp"
#include "text/utf8.hpp"

namespace hollesmirn::native {
namespace {

// The pieces of `line` between runs of Unicode white space.
std::vector<std::string> split_at_whitespace(std::string_view line) {
  std::vector<std::string> pieces;
  std::string current;
  for (std::size_t at = 0; at < line.size();) {
    const text::Utf8Step step = text::decode_utf8_at(line, at);
    // A step with no code point (invalid bytes) is kept in the current piece, so bad UTF-8 never
    // splits a path.
    if (step.code_point && text::is_unicode_whitespace(*step.code_point)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += line.substr(at, step.length);
    }
    at += step.length;
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

bool entry_exists(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace

std::vector<std::string> parse_picker_lines(std::string_view output) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = output.find('\n');
    const std::string_view line = text::trim_unicode_whitespace(output.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    // Breaking only after handling the piece without an LF keeps a last line that lacks a trailing
    // newline.
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> parse_kdialog_output(std::string_view output) {
  std::vector<std::string> lines = parse_picker_lines(output);
  // A single line "/a/x /a/y" that names no existing entry becomes two paths; a line naming an
  // existing file or directory stays one path.
  if (lines.size() == 1 && lines.front().find(' ') != std::string::npos &&
      !entry_exists(lines.front())) {
    return split_at_whitespace(lines.front());
  }
  return lines;
}

}  // namespace hollesmirn::native
