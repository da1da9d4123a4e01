#pragma once
// Whether opening a downloaded file with the desktop's opener may launch, execute or install
// something, or run a script. Such a file is opened only after the user confirms it. Judged as
// the opener judges a file, by the types its MIME database gives the name and the first bytes,
// and besides by the name's type, an execute permission and the first bytes themselves, so a
// database that lacks a type asks all the same.

#include <filesystem>
#include <string_view>

#include "native/transfer/mime_database.hpp"

namespace hollesmirn::native {

// By the name's type (".desktop", ".sh", ".AppImage", ".jnlp"...), ASCII case ignored.
[[nodiscard]] bool has_runnable_type(std::string_view file_name);

// Whether `type` (or a type it is a sub-class of) launches, executes, installs or is a script:
// application/x-desktop, text/x-python, application/vnd.flatpak...
[[nodiscard]] bool is_runnable_mime_type(const MimeDatabase& database, std::string_view type);

// By the name, an execute permission bit, the first bytes ("#!", an ELF or "MZ" header, a
// launcher's "[Desktop Entry]"), and any type the database gives the name or the first bytes.
// A file that cannot be read is not runnable here: the opener will fail on it as well.
[[nodiscard]] bool may_run_when_opened(const std::filesystem::path& path,
                                       const MimeDatabase& database);
// The same with the desktop's own database.
[[nodiscard]] bool may_run_when_opened(const std::filesystem::path& path);

}  // namespace hollesmirn::native
