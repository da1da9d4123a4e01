#include "native/clipboard/copied_files.hpp"

#include "core/platform/program_lookup.hpp"
#include "native/clipboard/command_line_clipboard.hpp"

namespace hollesmirn::native {

std::optional<std::vector<std::string>> clipboard_copied_files(
    std::optional<std::vector<std::string>> desktop_list) {
  if (desktop_list && !desktop_list->empty()) return desktop_list;
  // Asked like the desktop clipboard: an xclip owner answers every target with its bytes, so
  // only a copied-file target the owner lists counts, never its text read as a file list.
  const auto xclip = core::platform::find_program("xclip");
  if (!xclip) return std::nullopt;
  auto listed = CommandLineClipboard::x11(*xclip)->read_file_list();
  if (!listed || listed->empty()) return std::nullopt;
  return std::move(*listed);
}

}  // namespace hollesmirn::native
