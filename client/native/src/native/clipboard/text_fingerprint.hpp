#pragma once
// What the clipboard bridge remembers of a clipboard text: enough to know it again, never the
// text itself, which may be megabytes that the workspace sends at any time.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hollesmirn::native {

struct TextFingerprint {
  // Of the text's bytes (std::hash: fast enough for every poll of a large local text).
  std::size_t size = 0;
  std::uint64_t hash = 0;
  // Of the copy an RFB server's cut text makes of it: each character above U+00FF (or a
  // malformed stretch) as "?", and each line end (CR LF, a lone CR) as LF.
  std::size_t latin1_copy_size = 0;
  std::uint64_t latin1_copy_hash = 0;

  [[nodiscard]] bool same_text(const TextFingerprint& other) const {
    return size == other.size && hash == other.hash;
  }
  // Both texts come to the same cut text: one may be the Latin-1 copy of the other.
  [[nodiscard]] bool same_latin1_copy(const TextFingerprint& other) const {
    return latin1_copy_size == other.latin1_copy_size && latin1_copy_hash == other.latin1_copy_hash;
  }
};

[[nodiscard]] TextFingerprint fingerprint_text(std::string_view utf8);
// Whether `text` is the text `known` was taken of; only its bytes are looked at.
[[nodiscard]] bool is_text_of(std::string_view text, const TextFingerprint& known);

}  // namespace hollesmirn::native
