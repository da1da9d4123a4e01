#pragma once
// Where a finished download goes: the downloads folder, a safe name on disk (the offered
// name's final component, no control or bidirectional-control characters) and a free path
// next to existing files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"

namespace hollesmirn::native {

// How many "{stem} ({n}){ext}" alternatives are tried when the name is taken.
inline constexpr int kMaxNumberedNames = 1023;

// The chosen folder, else XDG_DOWNLOAD_DIR, else "Downloads" in HOME, else the working folder.
[[nodiscard]] std::filesystem::path downloads_folder(
    const std::optional<std::filesystem::path>& chosen);

// The final component of the offered name with control characters and the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) made "_"; "download" when
// the offer names no file ("", "/", "x/.."); "dir/" is "dir", as its last component.
[[nodiscard]] std::string download_file_name(std::string_view offered);

// The n-th alternative of a taken name: "report (2).pdf", "archive.tar (1).gz", ".profile (1)".
[[nodiscard]] std::string numbered_file_name(std::string_view name, int n);

// Creates the folder (and parents) and writes `bytes` into a new file there, never replacing
// or following anything that exists. The saved path, or the failure reason
// ("mkdir destination failed: {}" / "write destination failed: {}").
[[nodiscard]] Expected<std::filesystem::path, std::string> save_download(
    const std::filesystem::path& folder, std::string_view name,
    std::span<const std::uint8_t> bytes);

}  // namespace hollesmirn::native
