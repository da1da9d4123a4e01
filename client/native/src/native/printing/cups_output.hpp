#pragma once
// Readers of what the CUPS command-line tools print: the destination names of `lpstat -e` or
// `lpstat -p`, the default destination of `lpstat -d`, the options of `lpoptions -p NAME`,
// and the rules that turn those options into printer capabilities. Pure functions of text.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

// Key to value; a key printed twice keeps its last value.
using LpOptions = std::map<std::string, std::string, std::less<>>;

// The output's lines: split at "\n", one "\r" before it dropped, a last unterminated line kept.
[[nodiscard]] std::vector<std::string_view> output_lines(std::string_view text);

// Which listing of lpstat is read.
enum class LpstatListing {
  Names,     // "-e": one bare destination name per line
  Printers,  // "-p": a "printer NAME ..." line per destination, each maybe followed by
             // indented lines of state ("\tPaused", a reason), which name nothing
};

// Destination names, sorted by byte and without repeats. In "-e" output a line holding a
// space is skipped; in "-p" output only the "printer NAME ..." lines count.
[[nodiscard]] std::vector<std::string> parse_lpstat_printers(std::string_view text,
                                                             LpstatListing listing);

// The text after the first ":" of the first line that has a non-blank one, e.g.
// "system default destination: Office" gives "Office".
[[nodiscard]] std::optional<std::string> parse_lpstat_default(std::string_view text);

// `key=value` words separated by white space; a value may be quoted with ' or ", which keeps
// its blanks. A bare word (no "=") is a key with an empty value.
[[nodiscard]] LpOptions parse_lpoptions_output(std::string_view text);

// The entries of a "document-format-supported" value that the printer channel allows, in
// their order.
[[nodiscard]] std::vector<std::string> pick_document_format(std::string_view value);

// "Duplex" present and not "none" (any case).
[[nodiscard]] bool duplex_capable(const LpOptions& options);
// "ColorModel" present and neither "gray" nor "kgray" (any case).
[[nodiscard]] bool prints_in_colour(const LpOptions& options);

// The option's value, else `fallback`.
[[nodiscard]] std::string option_or(const LpOptions& options, std::string_view key,
                                    std::string_view fallback);

}  // namespace hollesmirn::native
