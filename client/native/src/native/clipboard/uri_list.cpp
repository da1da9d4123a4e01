/*
 * Turns URI-list text into local paths: parse_uri_list splits it at LF, trims each line and hands
 * it to local_path_of, which keeps only file URIs with an empty or localhost host and
 * percent-decodes what follows. A bad escape or a non-UTF-8 result drops just that line.
 */
#include "native/clipboard/uri_list.hpp"

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::native {
namespace {

constexpr std::string_view kFileScheme = "file://";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> local_path_of(std::string_view line) {
  if (line.empty() || line.size() == 3 || line.size() == 4) return std::nullopt;
  if (line.front() == '#' || !line.starts_with(kFileScheme)) return std::nullopt;
  std::string_view rest = line.substr(kFileScheme.size());
  if (!rest.starts_with('/')) {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  return percent_decode(rest);
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two characters must follow the "%": "a%4" at the end fails the whole text.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%C3%A9" gives the two bytes of é, which the UTF-8 check below then accepts.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!text::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::vector<std::string> parse_uri_list(std::string_view text) {
  std::vector<std::string> paths;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Trimming removes the CR of a CR LF line end; a last line without an LF is still read.
    const std::string_view line = text::trim_unicode_whitespace(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (auto path = local_path_of(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace hollesmirn::native
