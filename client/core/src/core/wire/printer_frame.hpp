#pragma once
// The printer channel's frames (tagged by "op"): the client announces its printers, the
// workspace sends a job as a request and Base64 chunks, the client answers. Both entry points
// check the channel's limits, so an oversized or unsupported frame never reaches the printing
// service nor leaves it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/util/expected.hpp"

namespace hollesmirn::core::wire {

inline constexpr std::size_t MAX_PRINTERS_PER_ANNOUNCE = 64;
inline constexpr std::size_t MAX_PRINTER_ID_BYTES = 128;
inline constexpr std::size_t MAX_JOB_CHUNK_B64_BYTES = 16 * 1024 * 1024;
// Compared byte for byte: no case folding, trimming or parameters.
inline constexpr std::array<std::string_view, 6> PRINT_MIME_ALLOW_LIST = {
    "application/pdf",
    "application/postscript",
    "application/vnd.cups-raw",
    "image/png",
    "image/jpeg",
    "image/urf",
};

struct PrinterDescriptor {
  std::string id;
  std::string display_name;
  std::string make_model;
  bool color = false;
  bool duplex = false;
  std::vector<std::string> mime_supported;
  bool operator==(const PrinterDescriptor&) const = default;
};

struct PrintOptions {
  bool duplex = false;
  bool color = false;
  std::uint32_t copies = 0;
  std::string media_size;  // empty: the printer's default paper
  bool operator==(const PrintOptions&) const = default;
};

// The alternatives live outside `PrinterFrame` so they are complete (and default-constructible)
// where the variant is declared; `PrinterFrame::Announce` names them.
namespace printer_frame_ops {

struct Announce {
  std::uint64_t seq = 0;
  std::vector<PrinterDescriptor> printers;
  bool operator==(const Announce&) const = default;
};

struct JobRequest {
  std::string job_id;
  std::string printer_id;
  std::string mime_type;
  std::optional<std::uint64_t> total_bytes;
  std::string title;  // empty: no title
  PrintOptions options;
  bool operator==(const JobRequest&) const = default;
};

struct JobChunk {
  std::string job_id;
  std::uint32_t seq = 0;
  std::string data_b64;  // kept as received; decoding is the printing service's work
  bool last = false;
  bool operator==(const JobChunk&) const = default;
};

struct JobAccepted {
  std::string job_id;
  bool operator==(const JobAccepted&) const = default;
};

struct JobDone {
  std::string job_id;
  std::optional<std::uint32_t> pages;
  std::optional<std::uint64_t> bytes;
  bool operator==(const JobDone&) const = default;
};

struct JobError {
  std::string job_id;
  std::string message;
  bool operator==(const JobError&) const = default;
};

}  // namespace printer_frame_ops

struct PrinterFrame {
  using Announce = printer_frame_ops::Announce;
  using JobRequest = printer_frame_ops::JobRequest;
  using JobChunk = printer_frame_ops::JobChunk;
  using JobAccepted = printer_frame_ops::JobAccepted;
  using JobDone = printer_frame_ops::JobDone;
  using JobError = printer_frame_ops::JobError;

  using Op = std::variant<Announce, JobRequest, JobChunk, JobAccepted, JobDone, JobError>;
  Op value;

  bool operator==(const PrinterFrame&) const = default;
};

class PrinterCodecError {
 public:
  enum class Kind : std::uint8_t {
    Parse,     // the reader's error display text
    Rejected,  // the text of the failed limit check
  };

  [[nodiscard]] static PrinterCodecError parse(std::string reader_text) {
    return PrinterCodecError(Kind::Parse, std::move(reader_text));
  }
  [[nodiscard]] static PrinterCodecError rejected(std::string check_text) {
    return PrinterCodecError(Kind::Rejected, std::move(check_text));
  }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  // "printer parse: {}" or "printer rejected: {}".
  [[nodiscard]] std::string display() const;

  bool operator==(const PrinterCodecError&) const = default;

 private:
  PrinterCodecError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

// Reads, then checks the limits.
[[nodiscard]] Expected<PrinterFrame, PrinterCodecError> decode_printer_frame(
    std::span<const std::uint8_t> payload);
// Checks the limits, then writes the compact text.
[[nodiscard]] Expected<std::vector<std::uint8_t>, PrinterCodecError> encode_printer_frame(
    const PrinterFrame& frame);
// Nothing when the frame is acceptable, else the fixed text of the first failed check.
[[nodiscard]] Expected<void, std::string_view> validate_printer_frame(const PrinterFrame& frame);

// For log lines only: type name and every field with its value; long texts are cut.
[[nodiscard]] std::string to_debug_string(const PrinterFrame& frame);
[[nodiscard]] std::string to_debug_string(const PrinterDescriptor& printer);
[[nodiscard]] std::string to_debug_string(const PrintOptions& options);

}  // namespace hollesmirn::core::wire
