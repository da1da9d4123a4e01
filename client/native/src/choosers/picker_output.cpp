#include "choosers/picker_output.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/environment.hpp"

namespace hollesmirn::native {
namespace {

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The pieces of `text` between runs of Unicode white space.
std::vector<std::string> split_at_whitespace(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length =
        std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
    const std::string_view character = text.substr(at, length);
    if (platform::trim_unicode_whitespace(character).empty()) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += character;
    }
    at += length;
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
    const std::string_view line = platform::trim_unicode_whitespace(output.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> parse_kdialog_output(std::string_view output) {
  std::vector<std::string> lines = parse_picker_lines(output);
  if (lines.size() == 1 && lines.front().find(' ') != std::string::npos &&
      !entry_exists(lines.front())) {
    return split_at_whitespace(lines.front());
  }
  return lines;
}

}  // namespace hollesmirn::native
