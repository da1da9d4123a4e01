#pragma once
// Whether opening a downloaded file with the desktop's opener may run a program: a launcher,
// a script or an executable. Such a file is opened only after the user confirms it.

#include <filesystem>
#include <string_view>

namespace hollesmirn::native {

// By the name's type (".desktop", ".sh", ".AppImage"...), ASCII case ignored.
[[nodiscard]] bool has_runnable_type(std::string_view file_name);

// By the type, an execute permission bit, or the first bytes ("#!", an ELF header). A file
// that cannot be read is not runnable here: the opener will fail on it as well.
[[nodiscard]] bool may_run_when_opened(const std::filesystem::path& path);

}  // namespace hollesmirn::native
