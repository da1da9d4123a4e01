#include "native/clipboard/text_fingerprint.hpp"

#include <functional>

#include "base/text/utf8.hpp"

namespace hollesmirn::native {
namespace {

// FNV-1a, 64 bits: one pass, no copy of the text.
class Fnv1a {
 public:
  void add(std::uint8_t byte) {
    hash_ = (hash_ ^ byte) * 0x100000001b3ULL;
    ++size_;
  }
  [[nodiscard]] std::uint64_t hash() const { return hash_; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
  std::size_t size_ = 0;
};

}  // namespace

TextFingerprint fingerprint_text(std::string_view utf8) {
  Fnv1a latin1_copy;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = static_cast<std::uint8_t>(utf8[at]);
    if (byte < 0x80 && byte != '\r') {  // most of a text: no decoding
      latin1_copy.add(byte);
      ++at;
      continue;
    }
    const text::Utf8Step step = text::decode_utf8_at(utf8, at);
    at += step.length;
    const char32_t code_point = step.code_point.value_or(U'?');
    if (code_point == U'\r') {
      // CR LF is one LF; a lone CR is one too.
      if (at >= utf8.size() || utf8[at] != '\n') latin1_copy.add('\n');
      continue;
    }
    latin1_copy.add(code_point <= 0xFF ? static_cast<std::uint8_t>(code_point) : '?');
  }
  return {utf8.size(), std::hash<std::string_view>{}(utf8), latin1_copy.size(), latin1_copy.hash()};
}

bool is_text_of(std::string_view text, const TextFingerprint& known) {
  return text.size() == known.size && std::hash<std::string_view>{}(text) == known.hash;
}

}  // namespace hollesmirn::native
