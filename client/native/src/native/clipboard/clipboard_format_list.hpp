#pragma once
// The clipboard-channel message announcing pasted files:
//   {"kind":"format-list","clipboard_id":"clipfiles-7","sequence":7,"files":[...]}
// The client only writes it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/wire/clipboard_envelope.hpp"

namespace hollesmirn::native {

inline constexpr std::size_t kMaxFormatListEntries = 4096;

struct ClipboardFormatList {
  std::string clipboard_id;
  std::uint64_t sequence = 0;
  std::vector<core::wire::ClipboardFileEntry> files;
};

// The list for the n-th paste of a session: id "clipfiles-{n}", sequence n.
[[nodiscard]] ClipboardFormatList make_format_list(
    std::uint64_t sequence, std::vector<core::wire::ClipboardFileEntry> files);

// A clipboard id that is not blank, 1 to 4096 entries, each with a name that is not blank
// and a relative path without "..".
[[nodiscard]] bool is_valid_format_list(const ClipboardFormatList& list);

[[nodiscard]] std::vector<std::uint8_t> encode_format_list(const ClipboardFormatList& list);

}  // namespace hollesmirn::native
