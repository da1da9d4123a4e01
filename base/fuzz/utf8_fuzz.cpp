// Any bytes: decoding never reads past the text, the lossy form is valid UTF-8 and equals the
// input exactly when the input is valid, and trimming and cutting keep valid text valid.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace text = hollesmirn::text;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = text::is_valid_utf8(bytes);

  std::string lossy = text::utf8_lossy(bytes);
  require(text::is_valid_utf8(lossy));
  require(valid == (lossy == bytes));

  std::string reencoded;
  for (std::size_t at = 0; at < bytes.size();) {
    const text::Utf8Step step = text::decode_utf8_at(bytes, at);
    require(step.length >= 1 && step.length <= 4 && at + step.length <= bytes.size());
    text::append_utf8(reencoded, step.code_point.value_or(U'\uFFFD'));
    at += step.length;
  }
  require(reencoded == lossy);

  const std::string_view trimmed = text::trim_unicode_whitespace(bytes);
  require(trimmed.data() >= bytes.data() &&
          trimmed.data() + trimmed.size() <= bytes.data() + bytes.size());
  require(text::is_valid_utf8(text::trim_unicode_whitespace(lossy)));
  require(text::is_valid_utf8(text::shorten_utf8(lossy, size / 2)));
  return 0;
}
