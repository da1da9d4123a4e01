#include "base/text/bounded_text.hpp"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"

namespace hollesmirn::text {
namespace {

bool breaks_the_line(char32_t c) { return is_unicode_whitespace(c) || is_control_or_invisible(c); }

bool in_range(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// The shown characters, each as its UTF-8 bytes, runs of breaking characters as one space and
// none at the ends. Reading stops once `enough` characters are in hand: a 12 MiB text costs
// no more than a short one.
std::vector<std::string> shown_characters(std::string_view text, std::size_t enough) {
  std::vector<std::string> shown;
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size() && shown.size() < enough;) {
    const Utf8Step step = decode_utf8_at(text, at);
    at += step.length;
    if (step.code_point && breaks_the_line(*step.code_point)) {
      pending_space = !shown.empty();
      continue;
    }
    if (pending_space) {
      shown.emplace_back(" ");
      pending_space = false;
    }
    std::string character;
    append_utf8(character, step.code_point.value_or(U'\uFFFD'));
    shown.push_back(std::move(character));
  }
  return shown;
}

// The last `count` shown characters of `text`, read from its end. The end is found by
// stepping back over continuation bytes; a malformed tail may split differently than from the
// front, which only changes which U+FFFD marks are shown.
std::vector<std::string> shown_tail(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  std::size_t visible = 0;
  // Take a little more than needed so the collapsed tail still has `count` characters.
  while (start > 0 && visible < count * 4 + 16) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++visible;
  }
  std::vector<std::string> tail = shown_characters(text.substr(start), text.size());
  if (tail.size() > count) tail.erase(tail.begin(), tail.end() - static_cast<long>(count));
  return tail;
}

std::string joined(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += characters[i];
  return out;
}

}  // namespace

bool is_control_character(char32_t c) { return c < 0x20 || in_range(c, 0x7F, 0x9F); }

bool is_control_or_invisible(char32_t c) {
  if (is_control_character(c)) return true;
  if (c < 0xAD) return false;
  return c == 0x00AD ||                    // soft hyphen
         c == 0x034F ||                    // combining grapheme joiner
         c == 0x061C ||                    // Arabic letter mark
         c == 0x115F || c == 0x1160 ||     // Hangul fillers
         c == 0x17B4 || c == 0x17B5 ||     // Khmer inherent vowels
         c == 0x180E ||                    // Mongolian vowel separator
         in_range(c, 0x200B, 0x200F) ||    // zero-width space, joiners, direction marks
         in_range(c, 0x2028, 0x202E) ||    // line and paragraph separators, embeddings
         in_range(c, 0x2060, 0x206F) ||    // word joiner, invisible operators, isolates
         c == 0x3164 || c == 0xFFA0 ||     // Hangul fillers
         c == 0xFEFF ||                    // byte-order mark
         in_range(c, 0xFFF9, 0xFFFB) ||    // interlinear annotation
         in_range(c, 0x1BCA0, 0x1BCA3) ||  // shorthand format controls
         in_range(c, 0x1D173, 0x1D17A) ||  // musical formatting
         in_range(c, 0xE0000, 0xE007F);    // tags
}

std::string cut_with_ellipsis(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::string out(shorten_utf8(text, max_bytes));
  out += kEllipsis;
  return out;
}

std::string one_line_for_display(std::string_view text, std::size_t max_characters) {
  if (max_characters == 0) return {};
  const std::vector<std::string> shown = shown_characters(text, max_characters + 1);
  if (shown.size() <= max_characters) return joined(shown, 0, shown.size());
  std::size_t keep = max_characters - 1;
  while (keep > 0 && shown[keep - 1] == " ") --keep;
  return joined(shown, 0, keep) + std::string(kEllipsis);
}

std::string one_line_keeping_end(std::string_view text, std::size_t max_characters) {
  if (max_characters == 0) return {};
  const std::vector<std::string> head = shown_characters(text, max_characters + 1);
  if (head.size() <= max_characters) return joined(head, 0, head.size());
  // One character for the "…", the rest split with the larger share at the end.
  const std::size_t tail_count = (max_characters - 1) - (max_characters - 1) / 2;
  const std::size_t head_count = (max_characters - 1) - tail_count;
  std::vector<std::string> tail = shown_tail(text, tail_count);
  std::size_t head_end = head_count;
  while (head_end > 0 && head[head_end - 1] == " ") --head_end;
  std::size_t tail_begin = 0;
  while (tail_begin < tail.size() && tail[tail_begin] == " ") ++tail_begin;
  return joined(head, 0, head_end) + std::string(kEllipsis) + joined(tail, tail_begin, tail.size());
}

std::string shown_name(std::string_view name) {
  return one_line_keeping_end(name, kShownNameCharacters);
}

std::string quoted_value(std::string_view text) {
  // Counting stops one past the bound: a 16 MiB value costs what a short one does.
  if (utf8_character_count(first_utf8_characters(text, kQuotedValueCharacters + 1)) <=
      kQuotedValueCharacters) {
    return std::string(text);
  }
  return std::string(first_utf8_characters(text, kQuotedValueCharacters - 1)) +
         std::string(kEllipsis);
}

std::string first_word_quoted(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    const bool breaks = step.code_point && breaks_the_line(*step.code_point);
    if (characters == 0 && breaks) {
      begin = at + step.length;
    } else if (breaks || characters > kQuotedValueCharacters) {
      end = at;
      break;
    } else {
      ++characters;
    }
    at += step.length;
  }
  return quoted_value(utf8_lossy(text.substr(begin, end - begin)));
}

std::string with_invisibles_written_out(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    const char32_t c = step.code_point.value_or(U'\uFFFD');
    if (is_control_or_invisible(c) || (c != U' ' && is_unicode_whitespace(c))) {
      shown += fmt::format("<U+{:04X}>", static_cast<std::uint32_t>(c));
    } else {
      append_utf8(shown, c);
    }
    at += step.length;
  }
  return shown;
}

}  // namespace hollesmirn::text
