#include "core/rfb/max_inflight.hpp"

#include <cstdlib>

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::core::rfb {

std::uint32_t parse_max_inflight(std::optional<std::string_view> text) {
  if (!text) return kDefaultMaxInflight;
  // Trimmed as every environment value is (a no-break space pasted with the number too).
  std::string_view digits = text::trim_unicode_whitespace(*text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefaultMaxInflight;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kDefaultMaxInflight;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return kDefaultMaxInflight;
  }
  if (value == 0) return 1;
  if (value > 8) return 8;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t rfb_max_inflight() {
  const char* raw = std::getenv("HOLLESMIRN_RFB_MAX_INFLIGHT");
  if (raw == nullptr) return kDefaultMaxInflight;
  const std::string_view text(raw);
  // A value that is not valid UTF-8 counts as unset.
  if (!text::is_valid_utf8(text)) return kDefaultMaxInflight;
  return parse_max_inflight(text);
}

}  // namespace hollesmirn::core::rfb
