/*
 * Parses CUPS tool output without side effects. output_lines splits text into lines, which the two
 * lpstat readers go through for names and the default destination. parse_lpoptions_output reads
 * lpoptions' key=value words into LpOptions, and the last four functions each read one option from
 * that map. Trimming and word splitting treat any Unicode white-space character as blank.
 */
#include "native/printing/cups_output.hpp"

#include <algorithm>

#include "base/text/ascii_case.hpp"
#include "base/text/unicode_whitespace.hpp"
#include "base/text/utf8.hpp"
#include "core/wire/printer_frame.hpp"

namespace hollesmirn::native {
namespace {

// Byte length of the Unicode white-space character at `at`, or 0. Every byte of a multi-byte
// character is >= 0x80, so the readers below can treat text byte by byte otherwise.
std::size_t whitespace_length(std::string_view text, std::size_t at) {
  // Invalid UTF-8 has no code point and counts as 0, that is, as part of a word.
  const text::Utf8Step step = text::decode_utf8_at(text, at);
  return step.code_point && text::is_unicode_whitespace(*step.code_point) ? step.length : 0;
}

std::string_view trim(std::string_view text) { return text::trim_unicode_whitespace(text); }

}  // namespace

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a '\r' before a '\n' is dropped here; a final unterminated line keeps its '\r' until a
    // reader trims it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A trailing '\n' adds no empty last line, but empty lines in between are kept. The views
    // point into `text`.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> parse_lpstat_printers(std::string_view text, LpstatListing listing) {
  constexpr std::string_view kPrefix = "printer ";
  std::vector<std::string> names;
  for (std::string_view line : output_lines(text)) {
    line = trim(line);
    if (line.empty()) continue;
    // Example: "printer Office is idle." yields "Office". The prefix needs an ASCII space, and
    // this rule applies in either listing mode.
    if (line.starts_with(kPrefix)) {
      std::string_view rest = line.substr(kPrefix.size());
      std::size_t begin = 0;
      while (begin < rest.size() && whitespace_length(rest, begin) > 0) {
        begin += whitespace_length(rest, begin);
      }
      std::size_t end = begin;
      while (end < rest.size() && whitespace_length(rest, end) == 0) ++end;
      if (end > begin) names.emplace_back(rest.substr(begin, end - begin));
    } else if (listing == LpstatListing::Names && line.find(' ') == std::string_view::npos) {
      names.emplace_back(line);
    }
  }
  // Names are sorted by bytes and deduplicated, so the listing's order and repeats are lost.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<std::string> parse_lpstat_default(std::string_view text) {
  for (std::string_view line : output_lines(text)) {
    // Example: "system default destination: Office" gives "Office". The first colon splits the
    // line, so later colons stay in the name, and a line with nothing after its colon is passed
    // over.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view after = trim(line.substr(colon + 1));
    if (!after.empty()) return std::string(after);
  }
  return std::nullopt;
}

LpOptions parse_lpoptions_output(std::string_view text) {
  LpOptions options;
  std::string key;
  std::string value;
  // InKey collects a name, InValue collects an unquoted value up to white space, and InQuotes
  // collects everything up to the matching quote, white space included.
  enum class Mode { InKey, InValue, InQuotes } mode = Mode::InKey;
  char quote = 0;
  const auto insert = [&] {
    // Later duplicates replace earlier ones.
    options.insert_or_assign(std::move(key), std::move(value));
    key.clear();
    value.clear();
    mode = Mode::InKey;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Inside quotes, white space is not measured, so each byte is copied as it is.
    const std::size_t blank = mode == Mode::InQuotes ? 0 : whitespace_length(text, i);
    switch (mode) {
      case Mode::InKey:
        if (blank > 0) {
          // A word without "=" is an option without a value (lpoptions prints empty ones so).
          if (!key.empty()) insert();
        } else if (c == '=') {
          mode = Mode::InValue;
        } else {
          key += c;
        }
        break;
      case Mode::InValue:
        if (blank > 0) {
          if (!key.empty()) {
            insert();
          } else {
            // A value with no key, as in "=x", is dropped.
            value.clear();
            mode = Mode::InKey;
          }
        } else if ((c == '\'' || c == '"') && value.empty()) {
          quote = c;
          mode = Mode::InQuotes;
        } else {
          value += c;
        }
        break;
      case Mode::InQuotes:
        if (c == quote) {
          // Example: printer-info='Office Laser' stores "Office Laser", and the next character
          // starts a new key.
          insert();
        } else {
          value += c;
        }
        break;
    }
    // A multi-byte white-space character is skipped as a whole.
    i += blank > 0 ? blank : 1;
  }
  // Text that ends inside a key, a value or an unclosed quote still stores what was read, if the
  // key is not empty.
  if (!key.empty()) insert();
  return options;
}

std::vector<std::string> pick_document_format(std::string_view value) {
  std::vector<std::string> formats;
  for (;;) {
    const std::size_t comma = value.find(',');
    // Each comma-separated piece is trimmed and stripped of surrounding double quotes. Only pieces
    // in PRINT_MIME_ALLOW_LIST are kept, in input order and with repeats.
    std::string_view piece = trim(value.substr(0, comma));
    while (piece.starts_with('"')) piece.remove_prefix(1);
    while (piece.ends_with('"')) piece.remove_suffix(1);
    const auto& allowed = core::wire::PRINT_MIME_ALLOW_LIST;
    if (!piece.empty() && std::find(allowed.begin(), allowed.end(), piece) != allowed.end()) {
      formats.emplace_back(piece);
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return formats;
}

bool duplex_capable(const LpOptions& options) {
  const auto found = options.find("Duplex");
  // An absent option, or "none" in any ASCII case, means no duplex; any other value counts as
  // duplex.
  return found != options.end() && !text::equals_ignoring_ascii_case(found->second, "none");
}

bool prints_in_colour(const LpOptions& options) {
  const auto found = options.find("ColorModel");
  // An absent option, or "gray" or "kgray" in any ASCII case, means no colour; any other model
  // counts as colour.
  return found != options.end() && !text::equals_ignoring_ascii_case(found->second, "gray") &&
         !text::equals_ignoring_ascii_case(found->second, "kgray");
}

std::string option_or(const LpOptions& options, std::string_view key, std::string_view fallback) {
  const auto found = options.find(key);
  // A value that is present but empty is returned as it is, not replaced by the fallback.
  return std::string(found != options.end() ? std::string_view(found->second) : fallback);
}

}  // namespace hollesmirn::native
