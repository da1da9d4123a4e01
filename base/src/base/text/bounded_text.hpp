#pragma once
// A peer's text, bounded twice: what is kept (a reason, a name, an id) to what it can sensibly
// be, and what is shown to one short line. A long text from a workspace or broker would
// otherwise cost memory, layout time every frame, or more vertices than a window can draw.

#include <cstddef>
#include <string>
#include <string_view>

namespace hollesmirn::text {

// How many characters a shown line of peer text holds at most: a reason, a name, a question.
inline constexpr std::size_t kShownTextCharacters = 300;

// How many bytes of a peer's reason or name are kept at most.
inline constexpr std::size_t kKeptTextBytes = 1024;

// How many bytes of a bad value a decoder's error text quotes.
inline constexpr std::size_t kQuotedValueBytes = 40;

// `text` cut at the last character boundary not after `max_bytes`, with "…" after a cut (the
// "…" is not counted); all of it when it fits.
[[nodiscard]] std::string cut_with_ellipsis(std::string_view text, std::size_t max_bytes);

// `text` as one line for the eye: malformed UTF-8 reads as U+FFFD, every run of white space,
// control or invisible characters (zero-width, line and paragraph separators, bidirectional
// controls) becomes one space, the ends are trimmed, and at most `max_characters` characters
// are kept, the last of them "…" after a cut.
[[nodiscard]] std::string one_line_for_display(std::string_view text,
                                               std::size_t max_characters = kShownTextCharacters);

// As one_line_for_display, but a cut falls in the middle ("start…end"), so the end of the
// text, a file name's type, stays visible.
[[nodiscard]] std::string one_line_keeping_end(std::string_view text,
                                               std::size_t max_characters = kShownTextCharacters);

// Characters that draw nothing or change how their neighbours draw: zero-width spaces and
// joiners, the byte-order mark, line and paragraph separators, bidirectional controls.
[[nodiscard]] bool is_invisible_format_character(char32_t code_point);

}  // namespace hollesmirn::text
