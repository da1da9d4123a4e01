#pragma once
// The upload guard: whether a local path may be offered to the workspace, and if so the live
// place its upload holds. Each refusal keeps its display text in one place.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/util/error_variant.hpp"
#include "base/util/expected.hpp"
#include "native/transfer/transfer_state.hpp"
#include "native/transfer/upload_slot.hpp"

namespace hollesmirn::native {

struct UploadRejection : ErrorVariant<UploadRejection> {
  struct NotARegularFile {};
  struct OverUiCap {
    std::uint64_t len = 0;
    std::uint64_t cap = 0;
  };
  struct NoUploadAbility {};
  struct TooManyConcurrent {
    std::uint64_t live = 0;
    std::uint64_t cap = 0;
  };
  struct Io {
    std::string text;
  };
  using Kind = std::variant<NotARegularFile, OverUiCap, NoUploadAbility, TooManyConcurrent, Io>;

  explicit UploadRejection(Kind case_held) : kind(std::move(case_held)) {}
  Kind kind;

  // The notice shown to the user, e.g. "drop ignored — not a regular file".
  [[nodiscard]] std::string display() const;
  // The case's name, e.g. "NotARegularFile".
  [[nodiscard]] std::string_view debug_name() const;
};

// A file the guard let through: its size and the live place it holds for its upload.
struct AcceptedUpload {
  std::uint64_t size = 0;
  UploadSlot slot;
};

// Whether the file may be uploaded; writes "ui-picker:" breadcrumbs.
[[nodiscard]] Expected<AcceptedUpload, UploadRejection> check_upload_candidate(
    const std::shared_ptr<TransferState>& state, bool file_upload_granted,
    const std::filesystem::path& path);

}  // namespace hollesmirn::native
