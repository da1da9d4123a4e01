#pragma once
// Lists of copied files as desktops put them on the clipboard: one URI a line
// ("text/uri-list", RFC 2483), optionally after a "copy" or "cut" line
// ("x-special/gnome-copied-files"). Only local file URIs become paths.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hollesmirn::native {

// "%" followed by two hexadecimal digits becomes that byte; a lone "%" or a result that is
// not UTF-8 fails the whole text.
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text);

// The local paths of the list, in order. Lines naming another host, comments and lines that
// do not decode are skipped.
[[nodiscard]] std::vector<std::string> parse_uri_list(std::string_view text);

}  // namespace hollesmirn::native
