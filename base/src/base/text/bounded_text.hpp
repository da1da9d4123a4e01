#pragma once
// A peer's text, bounded twice: what is kept (a reason, a name, an id) to what it can sensibly
// be, and what is shown to one short line. A long text from a workspace or broker would
// otherwise cost memory, layout time every frame, or more vertices than a window can draw.
// The one check for characters a reader cannot see lives here too, so a row, a notice and a
// saved name judge a character alike.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text/text_bounds.hpp"

namespace hollesmirn::text {

// The mark a cut leaves, written once.
inline constexpr std::string_view kEllipsis = "\u2026";

// The control characters: C0 (U+0000..U+001F), DEL and C1 (U+0080..U+009F).
[[nodiscard]] bool is_control_character(char32_t code_point);

// Control characters and characters that draw nothing or change how their
// neighbours draw: zero-width spaces and joiners, the soft hyphen, the word joiner and the
// invisible operators, the byte-order mark, line and paragraph separators, bidirectional
// controls, fillers that draw as blanks, and tags. A name holding one reads as another.
[[nodiscard]] bool is_control_or_invisible(char32_t code_point);

// `text` cut at the last character boundary not after `max_bytes`, with "…" after a cut (the
// "…" is not counted); all of it when it fits.
[[nodiscard]] std::string cut_with_ellipsis(std::string_view text, std::size_t max_bytes);

// `text` as one line for the eye: malformed UTF-8 reads as U+FFFD, every run of white space,
// control or invisible characters becomes one space, the ends are trimmed, and at most
// `max_characters` characters are kept, the last of them "…" after a cut.
[[nodiscard]] std::string one_line_for_display(std::string_view text,
                                               std::size_t max_characters = kShownTextCharacters);

// As one_line_for_display, but a cut falls in the middle ("start…end"), so the end of the
// text, a file name's type, stays visible.
[[nodiscard]] std::string one_line_keeping_end(std::string_view text,
                                               std::size_t max_characters = kShownTextCharacters);

// A name or id as a line of ours shows it: one line of at most kShownNameCharacters, its end
// kept.
[[nodiscard]] std::string shown_name(std::string_view name);

// A peer's value as a text of ours quotes it: whole up to kQuotedValueCharacters characters,
// else its first ones and "…" (counted among them). Nothing else changes.
[[nodiscard]] std::string quoted_value(std::string_view text);

// The first word of `text`, as a line shows it: what comes after any leading white space,
// control or invisible characters, up to the next of them, cut as quoted_value cuts.
// "v1.2.10-rc3 (stable)" gives "v1.2.10-rc3", "9.0.0\n\nSECURITY ALERT" gives "9.0.0".
[[nodiscard]] std::string first_word_quoted(std::string_view text);

// `text` with every control or invisible character, and every white space but the plain
// space, written out as "<U+200B>"; malformed UTF-8 reads as U+FFFD. A name that draws like
// "Hollesmirn Support" then reads apart from it.
[[nodiscard]] std::string with_invisibles_written_out(std::string_view text);

}  // namespace hollesmirn::text
