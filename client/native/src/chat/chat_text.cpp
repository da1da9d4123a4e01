/*
 * Counts and cuts UTF-8 text by character: each byte not of the form 10xxxxxx starts one
 * character.
 */
#include "chat/chat_text.hpp"

namespace hollesmirn::native {
namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

}  // namespace

std::size_t character_count(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if (!continuation_byte(c)) ++count;
  }
  return count;
}

std::string_view first_characters(std::string_view utf8, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (continuation_byte(utf8[i])) continue;
    // Cutting happens only at a lead byte, so with limit 2, "aé b" stops at the space, byte 3,
    // giving "aé" whole.
    if (seen == limit) return utf8.substr(0, i);
    ++seen;
  }
  return utf8;
}

}  // namespace hollesmirn::native
