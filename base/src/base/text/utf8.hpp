#pragma once
// UTF-8 as every layer reads and writes it: strict decoding (no overlong forms, no surrogates,
// nothing above U+10FFFF), validation, encoding, lossy conversion, counting characters and
// cutting at a character boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hollesmirn::text {

// One step through UTF-8 text: a well-formed character, or a malformed stretch that reads as
// one U+FFFD. A malformed stretch is the longest start of a sequence that cannot be completed,
// or a single byte that cannot start one.
struct Utf8Step {
  std::optional<char32_t> code_point;  // none for a malformed stretch
  std::size_t length = 1;              // in bytes, at least 1
};

// The step starting at `at`, which must be inside `text`.
[[nodiscard]] Utf8Step decode_utf8_at(std::string_view text, std::size_t at);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of `code_point`; the caller keeps it at most U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8, each malformed stretch replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
[[nodiscard]] std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// `text` cut at the last character boundary not after `max_bytes`; all of it when it fits.
[[nodiscard]] std::string_view shorten_utf8(std::string_view text, std::size_t max_bytes);

// The characters of valid UTF-8 text; in any text, the bytes that are not continuation bytes.
[[nodiscard]] std::size_t utf8_character_count(std::string_view text);

// The first `limit` characters of `text`, counted as utf8_character_count counts them; all of
// it when it has no more.
[[nodiscard]] std::string_view first_utf8_characters(std::string_view text, std::size_t limit);

}  // namespace hollesmirn::text
