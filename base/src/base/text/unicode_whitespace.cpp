#include "base/text/unicode_whitespace.hpp"

#include "base/text/utf8.hpp"

namespace hollesmirn::text {

bool is_unicode_whitespace(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// One pass from the front, so the end is found with the same steps as the start: reading
// backwards could split a malformed stretch differently.
std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = text.size();
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (!step.code_point || !is_unicode_whitespace(*step.code_point)) {
      if (begin == text.size()) begin = at;
      end = at + step.length;
    }
    at += step.length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace hollesmirn::text
