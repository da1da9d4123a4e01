#pragma once
// Which local files the user copied: the desktop clipboard's own list, else the copied-file
// target (a GNOME copied-files list or a URI list) that the owner of the X clipboard lists.

#include <optional>
#include <string>
#include <vector>

namespace hollesmirn::native {

// None when no copied file is found; never an empty list.
[[nodiscard]] std::optional<std::vector<std::string>> clipboard_copied_files(
    std::optional<std::vector<std::string>> desktop_list);

}  // namespace hollesmirn::native
