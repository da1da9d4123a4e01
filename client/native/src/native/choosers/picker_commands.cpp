/*
 * Builds each chooser's argument vector from the mode and the title. zenity and kdialog get the
 * title as an argument of its own, while osascript and powershell get it escaped inside a quoted
 * literal of their script. Only kdialog opens at a start folder, chosen from HOME by
 * picker_start_dir_for. The caller replaces the first element with the path the PATH lookup found.
 */
#include "native/choosers/picker_commands.hpp"

#include <filesystem>
#include <system_error>

#include "core/platform/environment.hpp"
#include "core/platform/process.hpp"

namespace hollesmirn::native {
namespace {

// Copies the text, putting `to` in place of each `from`: replace_all("a'b", '\'', "''") gives
// "a''b".
std::string replace_all(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

// An AppleScript string literal's content.
std::string applescript_escaped(std::string_view title) {
  // Backslashes are doubled first, so those added before quotes are not doubled again: a\"b
  // becomes a\\\"b.
  return replace_all(replace_all(title, '\\', "\\\\"), '"', "\\\"");
}

// A PowerShell single-quoted string's content.
std::string powershell_escaped(std::string_view title) { return replace_all(title, '\'', "''"); }

}  // namespace

PickerCommand zenity_command(PickerMode mode, std::string_view title) {
  if (mode == PickerMode::Folder) {
    return {"zenity", "--file-selection", "--directory", "--title", std::string(title)};
  }
  // The line-feed separator makes zenity print one path per line, as parse_picker_lines expects.
  return {"zenity",         "--file-selection", "--multiple",
          "--separator=\n", "--title",          std::string(title)};
}

PickerCommand kdialog_command(PickerMode mode, std::string_view title) {
  // A start folder starting with "-" must not read as an option.
  const std::string start = core::platform::path_argument(picker_start_dir());
  if (mode == PickerMode::Folder) {
    return {"kdialog", "--getexistingdirectory", start, "--title", std::string(title)};
  }
  // One path per line: on one line, separated by spaces, a name holding a space cannot be told
  // from two names.
  return {"kdialog",    "--getopenfilename", start,     "*|All files",
          "--multiple", "--separate-output", "--title", std::string(title)};
}

PickerCommand osascript_command(PickerMode mode, std::string_view title) {
  // The escaped title inside double quotes is one AppleScript string literal.
  const std::string quoted = "\"" + applescript_escaped(title) + "\"";
  if (mode == PickerMode::Folder) {
    // POSIX path of turns the chosen folder into a slash-separated path that osascript prints.
    return {"osascript", "-e", "POSIX path of (choose folder with prompt " + quoted + ")"};
  }
  // The script appends each chosen file's POSIX path and a line feed to one text, which is the
  // script's result and so is printed.
  const std::string script = "set chosenFiles to choose file with prompt " + quoted +
                             " with multiple selections allowed\n"
                             "set out to \"\"\n"
                             "repeat with f in chosenFiles\n"
                             "  set out to out & POSIX path of f & linefeed\n"
                             "end repeat\n"
                             "out";
  return {"osascript", "-e", script};
}

PickerCommand powershell_command(PickerMode mode, std::string_view title) {
  // Inside PowerShell single quotes only a quote is special, and it is doubled: it's becomes
  // it''s.
  const std::string escaped = powershell_escaped(title);
  std::string script;
  if (mode == PickerMode::Folder) {
    script =
        "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
        "System.Windows.Forms.FolderBrowserDialog; $f.Description = '" +
        escaped + "'; if ($f.ShowDialog() -eq 'OK') { Write-Output $f.SelectedPath }";
  } else {
    script =
        "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
        "System.Windows.Forms.OpenFileDialog; $f.Title = '" +
        escaped +
        "'; $f.Multiselect = $true; if ($f.ShowDialog() -eq 'OK') { Write-Output $f.FileNames }";
  }
  // -NoProfile keeps the user's profile scripts out of the run, and -NonInteractive rules out
  // prompts.
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", script};
}

std::string picker_start_dir_for(std::optional<std::string_view> home) {
  // HOME unset or not valid Unicode: the current folder.
  if (!home) return ".";
  const std::filesystem::path downloads = std::filesystem::path(*home) / "Downloads";
  std::error_code error;
  // A failed check sets error instead of throwing, and falls back to HOME itself.
  if (std::filesystem::is_directory(downloads, error)) return downloads.string();
  return std::string(*home);
}

std::string picker_start_dir() {
  const std::optional<std::string> home = core::platform::environment_text("HOME");
  // The view points into home, which outlives the call.
  return picker_start_dir_for(home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace hollesmirn::native
