#include "chat/contacts_csv.hpp"

#include <vector>

namespace hollesmirn::native {
namespace {

// Only the first two fields are kept; the rest of the row is read past.
constexpr std::size_t kFieldsKept = 2;

// Reads one field from `position`; true when the row goes on after it (a comma followed).
bool read_field(std::string_view text, std::size_t& position, std::string* out) {
  auto keep = [&](std::string_view piece) {
    if (out != nullptr) out->append(piece);
  };
  const auto row_end = [&](std::size_t at) {
    // A carriage return right before the line feed belongs to the row's end.
    std::size_t end = at;
    if (end > 0 && text[end - 1] == '\r') --end;
    return end;
  };
  if (position < text.size() && text[position] == '"') {
    ++position;
    for (;;) {
      const std::size_t quote = text.find('"', position);
      if (quote == std::string_view::npos) {  // unterminated: the field runs to the end
        keep(text.substr(position));
        position = text.size();
        return false;
      }
      keep(text.substr(position, quote - position));
      position = quote + 1;
      if (position < text.size() && text[position] == '"') {
        keep("\"");
        ++position;
        continue;
      }
      break;
    }
    // Anything between the closing quote and the next comma or line end is kept as written.
  }
  const std::size_t stop = text.find_first_of(",\n", position);
  if (stop == std::string_view::npos) {
    keep(text.substr(position, row_end(text.size()) - position));
    position = text.size();
    return false;
  }
  const std::size_t end = text[stop] == '\n' ? row_end(stop) : stop;
  keep(text.substr(position, end > position ? end - position : 0));
  position = stop + 1;
  return text[stop] == ',';
}

}  // namespace

std::optional<ContactsCsvRow> parse_contacts_csv_row(std::string_view text, std::size_t& position) {
  if (position >= text.size()) return std::nullopt;
  std::vector<std::string> fields;
  bool more = true;
  while (more) {
    std::string* out = nullptr;
    if (fields.size() < kFieldsKept) out = &fields.emplace_back();
    more = read_field(text, position, out);
  }
  ContactsCsvRow row;
  if (fields.size() == 1) {
    row.address = std::move(fields[0]);
  } else {
    row.display_name = std::move(fields[0]);
    row.address = std::move(fields[1]);
  }
  return row;
}

}  // namespace hollesmirn::native
