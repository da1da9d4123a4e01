#pragma once
// The clipboard channel's records: the envelope carrying one clipboard text or PNG image as
// Base64 text (tagged by "kind"), and the entries of a pasted-file list, which the client
// only writes. Base64 is carried as given; turning payloads into it and back is the
// clipboard bridge's work.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_error.hpp"
#include "core/json/json_writer.hpp"

namespace hollesmirn::core::wire {

// The alternatives live outside `ClipboardEnvelope` so they are complete (and
// default-constructible) where the variant is declared; `ClipboardEnvelope::Text` names them.
namespace clipboard_envelope_kinds {

struct Text {
  std::string bytes;  // Base64 of the text's UTF-8 bytes
  bool operator==(const Text&) const = default;
};

struct Png {
  std::string bytes;  // Base64 of a PNG file
  bool operator==(const Png&) const = default;
};

}  // namespace clipboard_envelope_kinds

struct ClipboardEnvelope {
  using Text = clipboard_envelope_kinds::Text;
  using Png = clipboard_envelope_kinds::Png;

  using Kind = std::variant<Text, Png>;
  Kind value;

  bool operator==(const ClipboardEnvelope&) const = default;
};

[[nodiscard]] std::vector<std::uint8_t> encode_clipboard_envelope(
    const ClipboardEnvelope& envelope);
[[nodiscard]] json::JsonResult<ClipboardEnvelope> decode_clipboard_envelope(
    std::span<const std::uint8_t> payload);

struct ClipboardFileEntry {
  std::string name;
  std::string relative_path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::optional<std::string> sha256;
  std::optional<std::string> transfer_id;  // the upload carrying the file's content
};

// Appends the member "files" (an array of one object per entry) to the object being written.
void write_clipboard_files_field(json::JsonWriter& writer,
                                 const std::vector<ClipboardFileEntry>& files);

}  // namespace hollesmirn::core::wire
