#pragma once
// Reading the rows of a contacts CSV text (a file the user names, or the address book's
// export): the first field of a row is the display name, the second the address; a row of
// one field is an address alone. Rows end at a line feed (a carriage return before it goes
// with it) and fields at a comma. There is no quoting: a double quote is an ordinary
// character, so a stray one cannot swallow the rows after it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hollesmirn::native {

struct ContactsCsvRow {
  std::string display_name;  // as written (untrimmed); empty for a one-field row
  std::string address;       // as written (untrimmed)
};

// The row starting at `position`, which moves past it; none once the text is used up.
[[nodiscard]] std::optional<ContactsCsvRow> parse_contacts_csv_row(std::string_view text,
                                                                   std::size_t& position);

}  // namespace hollesmirn::native
