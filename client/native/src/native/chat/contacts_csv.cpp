/*
 * Splits a contacts text into rows one call at a time; the caller's position is the only state
 * kept between calls.
 */
#include "native/chat/contacts_csv.hpp"

namespace hollesmirn::native {
namespace {

// The line starting at `position` without its line end; `position` moves past the end.
std::string_view next_line(std::string_view text, std::size_t& position) {
  const std::size_t feed = text.find('\n', position);
  const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
  std::string_view line = text.substr(position, end - position);
  position = feed == std::string_view::npos ? text.size() : feed + 1;
  // A CR is dropped only before a line feed, so a final line with no line feed keeps a trailing
  // CR.
  if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<ContactsCsvRow> parse_contacts_csv_row(std::string_view text, std::size_t& position) {
  // An empty line before the end still gives a row, with both fields empty.
  if (position >= text.size()) return std::nullopt;
  const std::string_view line = next_line(text, position);
  const std::size_t first_comma = line.find(',');
  // A row with no comma is an address alone: "a@b" gives name "" and address "a@b".
  if (first_comma == std::string_view::npos) return ContactsCsvRow{"", std::string(line)};
  const std::string_view rest = line.substr(first_comma + 1);
  // Fields after the second are ignored: "Ann,a@b,x" gives "Ann" and "a@b".
  return ContactsCsvRow{std::string(line.substr(0, first_comma)),
                        std::string(rest.substr(0, rest.find(',')))};
}

}  // namespace hollesmirn::native
