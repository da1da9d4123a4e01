#include "core/rfb/rfb_text.hpp"

#include "base/text/utf8.hpp"

namespace hollesmirn::core::rfb {

std::string latin1_to_utf8(std::span<const std::uint8_t> latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (std::uint8_t byte : latin1) text::append_utf8(out, byte);
  return out;
}

std::vector<std::uint8_t> utf8_to_latin1(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const text::Utf8Step step = text::decode_utf8_at(utf8, at);
    const char32_t code_point = step.code_point.value_or(U'?');
    out.push_back(code_point < 256 ? static_cast<std::uint8_t>(code_point) : std::uint8_t{'?'});
    at += step.length;
  }
  return out;
}

}  // namespace hollesmirn::core::rfb
