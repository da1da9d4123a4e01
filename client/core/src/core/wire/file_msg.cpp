#include "core/wire/file_msg.hpp"

#include "core/json/json_record.hpp"

namespace hollesmirn::core::json {

template <>
struct Record<FileMsg::OfferUpload> {
  using T = FileMsg::OfferUpload;
  static constexpr std::string_view text = "struct variant FileMsg::OfferUpload";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::filename>("filename"),
      field<&T::size>("size"),
      field<&T::sha256>("sha256"),
  };
};

template <>
struct Record<FileMsg::OfferDownload> {
  using T = FileMsg::OfferDownload;
  static constexpr std::string_view text = "struct variant FileMsg::OfferDownload";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::filename>("filename"),
      field<&T::size>("size"),
      field<&T::sha256>("sha256"),
  };
};

template <>
struct Record<FileMsg::Accept> {
  using T = FileMsg::Accept;
  static constexpr std::string_view text = "struct variant FileMsg::Accept";
  static constexpr auto fields = std::tuple{field<&T::transfer_id>("transfer_id")};
};

template <>
struct Record<FileMsg::Reject> {
  using T = FileMsg::Reject;
  static constexpr std::string_view text = "struct variant FileMsg::Reject";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::reason>("reason"),
  };
};

template <>
struct Record<FileMsg::Chunk> {
  using T = FileMsg::Chunk;
  static constexpr std::string_view text = "struct variant FileMsg::Chunk";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::seq>("seq"),
      field<&T::data>("data"),
  };
};

template <>
struct Record<FileMsg::Ack> {
  using T = FileMsg::Ack;
  static constexpr std::string_view text = "struct variant FileMsg::Ack";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::seq>("seq"),
  };
};

template <>
struct Record<FileMsg::Complete> {
  using T = FileMsg::Complete;
  static constexpr std::string_view text = "struct variant FileMsg::Complete";
  static constexpr auto fields = std::tuple{
      field<&T::transfer_id>("transfer_id"),
      field<&T::success>("success"),
      field<&T::reason>("reason").with_default().omit_when_absent(),
  };
};

template <>
struct Tagged<FileMsg::Kind> {
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view text = "internally tagged enum FileMsg";
  static constexpr std::array<std::string_view, 7> names = {
      "offer-upload", "offer-download", "accept", "reject", "chunk", "ack", "complete",
  };
};

}  // namespace hollesmirn::core::json

namespace hollesmirn::core {

std::vector<std::uint8_t> encode_file_msg(const FileMsg& msg) { return json::encode(msg.value); }

JsonResult<FileMsg> decode_file_msg(std::span<const std::uint8_t> payload) {
  auto kind = json::decode<FileMsg::Kind>(payload);
  if (!kind) {
    return unexpected(std::move(kind).error());
  }
  return FileMsg{std::move(*kind)};
}

}  // namespace hollesmirn::core
