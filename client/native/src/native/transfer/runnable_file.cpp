#include "native/transfer/runnable_file.hpp"

#include <array>
#include <fstream>
#include <string>
#include <system_error>

#include "base/text/ascii_case.hpp"

namespace hollesmirn::native {
namespace {

// Types a desktop opener hands to a program that runs them, or runs itself.
constexpr std::array<std::string_view, 30> kRunnableTypes = {
    "desktop", "sh",  "bash", "zsh", "csh", "ksh",      "fish", "command", "run", "bin",
    "py",      "pl",  "rb",   "php", "js",  "jar",      "exe",  "msi",     "bat", "cmd",
    "com",     "ps1", "vbs",  "deb", "rpm", "appimage", "elf",  "x86_64",  "out", "flatpakref"};

}  // namespace

bool has_runnable_type(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view type = file_name.substr(dot + 1);
  for (const std::string_view runnable : kRunnableTypes) {
    if (text::equals_ignoring_ascii_case(type, runnable)) return true;
  }
  return false;
}

bool may_run_when_opened(const std::filesystem::path& path) {
  if (has_runnable_type(path.filename().native())) return true;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::perms perms = fs::status(path, error).permissions();
  if (error) return false;
  if ((perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
      fs::perms::none) {
    return true;
  }
  std::ifstream file(path, std::ios::binary);
  std::array<char, 4> head{};
  file.read(head.data(), head.size());
  const std::string_view start(head.data(), static_cast<std::size_t>(file.gcount()));
  return start.starts_with("#!") || start.starts_with(
                                        "\x7f"
                                        "ELF");
}

}  // namespace hollesmirn::native
