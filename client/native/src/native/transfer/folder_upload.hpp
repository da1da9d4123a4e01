#pragma once
// The entry point for every path the user picks or drops: a file is uploaded as it is, a
// folder is first packed into a temporary ZIP archive with the local `zip` program. Blocks
// the calling thread while `zip` runs.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/util/expected.hpp"
#include "native/transfer/transfer_context.hpp"

namespace hollesmirn::native {

void upload_picked_path(const TransferContext& context, const std::filesystem::path& path);

// Packs `folder` into "<temp>/hollesmirn-upload-{name part}-{milliseconds}.zip"; the archive's
// path, or the failure text shown as "folder upload failed: {}".
[[nodiscard]] Expected<std::filesystem::path, std::string> pack_folder(
    const std::filesystem::path& folder);

// The archive's name part for a folder's base name: ASCII letters, digits, "-", "." and "_"
// kept, everything else "-", outer "-" trimmed, at most 80 characters, "folder" when empty.
[[nodiscard]] std::string archive_name_part(std::string_view base_name);

// Longest `zip` may run before packing counts as failed.
inline constexpr std::chrono::minutes kArchiveTimeLimit{10};

}  // namespace hollesmirn::native
