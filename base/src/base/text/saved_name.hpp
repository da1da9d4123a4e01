#pragma once
// The one mapping from a name a peer offers to the name a file is saved under: the offered
// name's final component, every control or invisible character made "_" (the check the rows
// and notices use, so the disk and the screen name one file alike), white space trimmed from
// its ends, fitted to the file systems' name length; numbered alternatives for a taken name.

#include <string>
#include <string_view>

#include "base/text/text_bounds.hpp"

namespace hollesmirn::text {

// "download" when the offer names no file: "", "/", "x/..", "  ", or dots alone ("...", which
// would be saved hidden). "dir/" is "dir", as its last component; "a/../b" is "b".
[[nodiscard]] std::string saved_file_name(std::string_view offered);

// `name` within kMaxNameBytes: a longer one keeps its extension (up to 32 bytes) and loses the
// end of its stem, marked "…".
[[nodiscard]] std::string fit_file_name(std::string_view name);

// The n-th alternative of a taken name: "report (2).pdf", "archive.tar (1).gz", ".profile (1)";
// within kMaxNameBytes like fit_file_name.
[[nodiscard]] std::string numbered_file_name(std::string_view name, int n);

}  // namespace hollesmirn::text
