#pragma once
// The file-transfer channel's message: one compact JSON text per frame payload, tagged by
// "kind". The codec only gives the form; what each kind means belongs to the file-transfer
// service.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_error.hpp"

namespace hollesmirn::core::wire {

// The alternatives live outside `FileMsg` so they are complete (and default-constructible)
// where the variant is declared; `FileMsg::OfferUpload` names them.
namespace file_msg_kinds {

struct OfferUpload {
  std::string transfer_id;
  std::string filename;
  std::uint64_t size = 0;
  std::string sha256;
  bool operator==(const OfferUpload&) const = default;
};

struct OfferDownload {
  std::string transfer_id;
  std::string filename;
  std::uint64_t size = 0;
  std::string sha256;
  bool operator==(const OfferDownload&) const = default;
};

struct Accept {
  std::string transfer_id;
  bool operator==(const Accept&) const = default;
};

struct Reject {
  std::string transfer_id;
  std::string reason;
  bool operator==(const Reject&) const = default;
};

struct Chunk {
  std::string transfer_id;
  std::uint32_t seq = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const Chunk&) const = default;
};

struct Ack {
  std::string transfer_id;
  std::uint32_t seq = 0;
  bool operator==(const Ack&) const = default;
};

struct Complete {
  std::string transfer_id;
  bool success = false;
  // Absent and empty are different values; absent is not written at all.
  std::optional<std::string> reason;
  bool operator==(const Complete&) const = default;
};

}  // namespace file_msg_kinds

struct FileMsg {
  using OfferUpload = file_msg_kinds::OfferUpload;
  using OfferDownload = file_msg_kinds::OfferDownload;
  using Accept = file_msg_kinds::Accept;
  using Reject = file_msg_kinds::Reject;
  using Chunk = file_msg_kinds::Chunk;
  using Ack = file_msg_kinds::Ack;
  using Complete = file_msg_kinds::Complete;

  using Kind = std::variant<OfferUpload, OfferDownload, Accept, Reject, Chunk, Ack, Complete>;
  Kind value;

  bool operator==(const FileMsg&) const = default;
};

[[nodiscard]] std::vector<std::uint8_t> encode_file_msg(const FileMsg& msg);
[[nodiscard]] json::JsonResult<FileMsg> decode_file_msg(std::span<const std::uint8_t> payload);

}  // namespace hollesmirn::core::wire
