#include "base/text/saved_name.hpp"

#include <algorithm>

#include "base/text/bounded_text.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::text {
namespace {

// The extension kept when a long name is shortened: ".pdf", not a dot far inside the name.
constexpr std::size_t kKeptExtensionBytes = 32;

constexpr std::string_view kNoName = "download";

// `stem` + `suffix` within kMaxNameBytes, the stem cut with "…" when they do not fit.
std::string fitted(std::string_view stem, std::string_view suffix) {
  if (stem.size() + suffix.size() <= kMaxNameBytes) {
    return std::string(stem) + std::string(suffix);
  }
  const std::size_t room = kMaxNameBytes - suffix.size() - kEllipsis.size();
  return std::string(shorten_utf8(stem, room)) + std::string(kEllipsis) + std::string(suffix);
}

// Where the extension starts, as numbered names split it: the last dot, unless it is first.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

std::string with_invisibles_made_underscores(std::string_view name) {
  std::string safe;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Step step = decode_utf8_at(name, at);
    if (step.code_point && is_control_or_invisible(*step.code_point)) {
      safe.push_back('_');
    } else {
      safe.append(name.substr(at, step.length));
    }
    at += step.length;
  }
  return safe;
}

bool only_dots(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; });
}

}  // namespace

std::string saved_file_name(std::string_view offered) {
  std::string_view last;
  std::size_t at = 0;
  while (at <= offered.size()) {
    const std::size_t end = std::min(offered.find('/', at), offered.size());
    const std::string_view component = offered.substr(at, end - at);
    if (!component.empty() && component != ".") last = component;
    at = end + 1;
  }
  // Trimmed first: a line break at the end is white space to drop, not a character to mark.
  const std::string_view trimmed = trim_unicode_whitespace(last);
  if (trimmed.empty() || only_dots(trimmed)) return std::string(kNoName);
  return fit_file_name(with_invisibles_made_underscores(trimmed));
}

std::string fit_file_name(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  std::size_t dot = extension_start(name);
  if (name.size() - dot > kKeptExtensionBytes) dot = name.size();
  return fitted(name.substr(0, dot), name.substr(dot));
}

std::string numbered_file_name(std::string_view name, int n) {
  std::size_t dot = extension_start(name);
  const std::string number = " (" + std::to_string(n) + ")";
  // A name at the limit makes room for its number in its stem, as long as the extension is one.
  if (name.size() + number.size() > kMaxNameBytes && name.size() - dot > kKeptExtensionBytes) {
    dot = name.size();
  }
  return fitted(name.substr(0, dot), number + std::string(name.substr(dot)));
}

}  // namespace hollesmirn::text
