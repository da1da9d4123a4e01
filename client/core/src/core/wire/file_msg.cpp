/*
 * Describes each file-transfer message kind to the JSON layer and wraps the generic codec around
 * them. encode_file_msg writes the inner variant. decode_file_msg reads the variant through the
 * Tagged description keyed by "kind", then either wraps it in a FileMsg or returns the reader's
 * error. The kind names use hyphens, so "offer-upload" selects OfferUpload. Every field is
 * required except Complete's reason.
 */
#include "core/wire/file_msg.hpp"

#include "core/json/json_record.hpp"

namespace hollesmirn::core::json {

template <>
struct Record<wire::FileMsg::OfferUpload> {
  using T = wire::FileMsg::OfferUpload;
  static constexpr std::string_view text = "struct variant FileMsg::OfferUpload";
  // OfferUpload and OfferDownload list the same four keys, so only the "kind" value separates an
  // upload offer from a download offer.
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::filename>("filename"),
      field<&T::size>("size"),
      field<&T::sha256>("sha256"),
  };
};

template <>
struct Record<wire::FileMsg::OfferDownload> {
  using T = wire::FileMsg::OfferDownload;
  static constexpr std::string_view text = "struct variant FileMsg::OfferDownload";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::filename>("filename"),
      field<&T::size>("size"),
      field<&T::sha256>("sha256"),
  };
};

template <>
struct Record<wire::FileMsg::Accept> {
  using T = wire::FileMsg::Accept;
  static constexpr std::string_view text = "struct variant FileMsg::Accept";
  static constexpr auto fields = std::tuple{field<&T::transfer_id>("transfer_id")};
};

template <>
struct Record<wire::FileMsg::Reject> {
  using T = wire::FileMsg::Reject;
  static constexpr std::string_view text = "struct variant FileMsg::Reject";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::reason>("reason"),
  };
};

template <>
struct Record<wire::FileMsg::Chunk> {
  using T = wire::FileMsg::Chunk;
  static constexpr std::string_view text = "struct variant FileMsg::Chunk";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::seq>("seq"),
      field<&T::data>("data"),
  };
};

template <>
struct Record<wire::FileMsg::Ack> {
  using T = wire::FileMsg::Ack;
  static constexpr std::string_view text = "struct variant FileMsg::Ack";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::seq>("seq"),
  };
};

template <>
struct Record<wire::FileMsg::Complete> {
  using T = wire::FileMsg::Complete;
  static constexpr std::string_view text = "struct variant FileMsg::Complete";
  // reason is marked both with_default and omit_when_absent. A missing key decodes as no reason,
  // and no reason writes no key, so "absent" survives a round trip while an empty string stays an
  // empty string.
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::success>("success"),
      field<&T::reason>("reason").with_default().omit_when_absent(),
  };
};

template <>
struct Tagged<wire::FileMsg::Kind> {
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view text = "internally tagged enum FileMsg";
  // Listed in variant order, so position 4, "chunk", is Chunk. Keep this list and the variant
  // aligned.
  static constexpr std::array<std::string_view, 7> names = {
      "offer-upload", "offer-download", "accept", "reject", "chunk", "ack", "complete",
  };
};

}  // namespace hollesmirn::core::json

namespace hollesmirn::core::wire {

std::vector<std::uint8_t> encode_file_msg(const FileMsg& msg) { return json::encode(msg.value); }

json::JsonResult<FileMsg> decode_file_msg(std::span<const std::uint8_t> payload) {
  // Decodes Kind, which has the Tagged description, rather than the FileMsg wrapper.
  auto kind = json::decode<FileMsg::Kind>(payload);
  if (!kind) {
    return unexpected(std::move(kind).error());
  }
  return FileMsg{std::move(*kind)};
}

}  // namespace hollesmirn::core::wire
