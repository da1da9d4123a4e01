#pragma once
// Reassembly of print jobs from the workspace: a job request opens a job, numbered Base64
// chunks fill it in order, the chunk marked last finishes it. Each job is held whole in
// memory up to its byte cap.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "printing/print_errors.hpp"
#include "util/expected.hpp"
#include "wire/printer_frame.hpp"

namespace hollesmirn::native {

inline constexpr std::uint64_t kMaxPrintJobBytes = 104857600;  // 100 MiB

struct PrintJob {
  std::string printer_id;
  std::string title;
  std::string mime_type;
  std::string media_size;  // empty: none asked for
  std::uint32_t copies = 0;
  bool two_sided = false;
  bool color = false;
  std::string data;  // the document bytes so far
  std::uint32_t next_seq = 0;
};

struct PrintJobTable {
  std::map<std::string, PrintJob, std::less<>> jobs;
  std::uint64_t max_job_bytes = kMaxPrintJobBytes;
};

// Opens the job, replacing one of the same id.
void begin_print_job(PrintJobTable& table, std::string job_id, std::string printer_id,
                     std::string mime_type, std::string title, const core::PrintOptions& options);

// None while the job goes on; the finished job (out of the table) on its last chunk.
// A job that would pass the cap is removed with the error; one whose chunk is out of order or
// not Base64 stays for the caller to drop.
[[nodiscard]] Expected<std::optional<PrintJob>, PrintError> apply_print_chunk(
    PrintJobTable& table, std::string_view job_id, std::uint32_t seq, std::string_view data_b64,
    bool last);

void drop_print_job(PrintJobTable& table, std::string_view job_id);

}  // namespace hollesmirn::native
