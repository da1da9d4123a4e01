/*
 * Gives the clipboard records their JSON form and wraps the generic codec for them. The envelope's
 * variant is encoded and decoded directly, with the "kind" key choosing text or png. Decoding
 * rewraps the variant in a ClipboardEnvelope or passes the reader's error on unchanged. File
 * entries are only written, as a "files" member of an object the caller has already opened.
 */
#include "core/wire/clipboard_envelope.hpp"

#include "core/json/json_record.hpp"

namespace hollesmirn::core::json {

template <>
struct Record<wire::ClipboardEnvelope::Text> {
  static constexpr std::string_view text = "struct variant ClipboardEnvelope::Text";
  static constexpr auto fields = std::tuple{field<&wire::ClipboardEnvelope::Text::bytes>("bytes")};
};

template <>
struct Record<wire::ClipboardEnvelope::Png> {
  static constexpr std::string_view text = "struct variant ClipboardEnvelope::Png";
  static constexpr auto fields = std::tuple{field<&wire::ClipboardEnvelope::Png::bytes>("bytes")};
};

template <>
struct Tagged<wire::ClipboardEnvelope::Kind> {
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view text = "internally tagged enum ClipboardEnvelope";
  // In variant order: "text" selects Text and "png" selects Png.
  static constexpr std::array<std::string_view, 2> names = {"text", "png"};
};

template <>
struct Record<wire::ClipboardFileEntry> {
  using T = wire::ClipboardFileEntry;
  static constexpr std::string_view text = "struct ClipboardFileEntry";
  static constexpr auto fields = std::tuple{
      field<&T::name>("name"),
      field<&T::relative_path>("relative_path"),
      field<&T::is_dir>("is_dir"),
      field<&T::size>("size"),
      field<&T::sha256>("sha256").omit_when_absent(),
      field<&T::transfer_id>("transfer_id").omit_when_absent(),
  };
};

}  // namespace hollesmirn::core::json

namespace hollesmirn::core::wire {

std::vector<std::uint8_t> encode_clipboard_envelope(const ClipboardEnvelope& envelope) {
  return json::encode(envelope.value);
}

json::JsonResult<ClipboardEnvelope> decode_clipboard_envelope(
    std::span<const std::uint8_t> payload) {
  // Decodes the bare variant, because the Tagged description is keyed on Kind and not on the
  // wrapper struct.
  auto kind = json::decode<ClipboardEnvelope::Kind>(payload);
  if (!kind) {
    return unexpected(std::move(kind).error());
  }
  return ClipboardEnvelope{std::move(*kind)};
}

void write_clipboard_files_field(json::JsonWriter& writer,
                                 const std::vector<ClipboardFileEntry>& files) {
  json::write_field(writer, "files", files);
}

}  // namespace hollesmirn::core::wire
