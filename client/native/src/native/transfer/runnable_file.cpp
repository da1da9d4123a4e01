#include "native/transfer/runnable_file.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/text/ascii_case.hpp"

namespace hollesmirn::native {
namespace {

// Types a desktop opener hands to a program that runs or installs them, or runs itself; also
// those a desktop's MIME database may not know (".bat", ".ps1").
constexpr std::array<std::string_view, 38> kRunnableTypes = {
    "desktop",    "kdelnk",      "sh",     "bash",     "zsh", "csh",    "ksh", "fish",
    "command",    "run",         "bin",    "py",       "pl",  "rb",     "php", "js",
    "jar",        "jnlp",        "exe",    "msi",      "bat", "cmd",    "com", "ps1",
    "vbs",        "deb",         "rpm",    "appimage", "elf", "x86_64", "out", "flatpak",
    "flatpakref", "flatpakrepo", "xdgapp", "snap",     "lnk", "scr"};

// The first bytes of a script ("#!"), an ELF or a DOS/Windows executable ("MZ"), a launcher.
constexpr std::array<std::string_view, 5> kRunnableStarts = {
    "#!", "\177ELF", "MZ", "[Desktop Entry]", "[KDE Desktop Entry]"};
constexpr std::size_t kLongestStart = [] {
  std::size_t longest = 0;
  for (const std::string_view start : kRunnableStarts) longest = std::max(longest, start.size());
  return longest;
}();

// Types, with every type that is a sub-class of one, that launch, execute, install or are a
// script when the desktop's opener hands them on: executables and scripts of any language
// (the database makes them sub-classes of application/x-executable), launchers, programs for
// Windows, Java and Android, the packages of Debian, RPM, Flatpak and Snap, browser and office
// extensions.
constexpr std::array<std::string_view, 24> kRunnableMimeTypes = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.android.package-archive",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-source-rpm",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.snap",
    "application/x-xpinstall",
    "application/vnd.openofficeorg.extension",
    "application/x-php",
    "text/tcl",
    "text/vbscript",
    "text/x-ms-regedit",
};

std::vector<std::uint8_t> first_bytes(const std::filesystem::path& path, std::size_t count) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> head(count);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

bool starts_runnable(const std::vector<std::uint8_t>& head) {
  const std::string_view start(reinterpret_cast<const char*>(head.data()), head.size());
  return std::any_of(kRunnableStarts.begin(), kRunnableStarts.end(),
                     [start](std::string_view magic) { return start.starts_with(magic); });
}

bool any_runnable(const MimeDatabase& database, const std::vector<std::string>& types) {
  return std::any_of(types.begin(), types.end(), [&](const std::string& type) {
    return is_runnable_mime_type(database, type);
  });
}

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

bool is_runnable_mime_type(const MimeDatabase& database, std::string_view type) {
  return std::any_of(kRunnableMimeTypes.begin(), kRunnableMimeTypes.end(),
                     [&](std::string_view runnable) { return database.is_a(type, runnable); });
}

bool may_run_when_opened(const std::filesystem::path& path, const MimeDatabase& database) {
  const std::string name = path.filename().native();
  if (has_runnable_type(name) || any_runnable(database, database.types_by_name(name))) {
    return true;
  }
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::perms perms = fs::status(path, error).permissions();
  if (error) return false;
  if ((perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
      fs::perms::none) {
    return true;
  }
  const std::vector<std::uint8_t> head =
      first_bytes(path, std::max(database.content_bytes_wanted(), kLongestStart));
  return starts_runnable(head) || any_runnable(database, database.types_by_content(head));
}

bool may_run_when_opened(const std::filesystem::path& path) {
  return may_run_when_opened(path, MimeDatabase::desktop());
}

}  // namespace hollesmirn::native
