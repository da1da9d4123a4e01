#pragma once
// Reassembly of print jobs from the workspace: a job request opens a job, numbered Base64
// chunks fill it in order, the chunk marked last finishes it. Each job's document is kept in
// a file of its own with no name, up to its byte cap, so jobs the workspace never finishes
// cost no memory; a job whose chunks stop coming is dropped after a while.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/expected.hpp"
#include "core/platform/anonymous_file.hpp"
#include "core/wire/printer_frame.hpp"
#include "native/printing/print_errors.hpp"

namespace hollesmirn::native {

inline constexpr std::uint64_t kMaxPrintJobBytes = 104857600;  // 100 MiB
// A job none of whose chunks arrived for this long is given up. Generous: a 16 MiB chunk
// crossing a slow link takes a while, but a job the workspace abandoned must not hold one of
// the few places for held jobs for the rest of the session.
inline constexpr std::chrono::seconds kStalledPrintJobLimit{120};

struct PrintJob {
  using Clock = std::chrono::steady_clock;

  std::string printer_id;  // empty: none, or none a printer can have
  std::string title;       // one short line
  std::string mime_type;
  std::string media_size;  // empty: none asked for
  std::uint32_t copies = 0;
  bool two_sided = false;
  bool color = false;
  core::platform::AnonymousFile document;  // the document bytes so far
  std::uint32_t next_seq = 0;
  // When the job was opened or its last chunk came, moved on by the time the task spent busy
  // since then: the stall limit counts only time spent waiting for the workspace.
  Clock::time_point last_chunk;
};

struct PrintJobTable {
  std::map<std::string, PrintJob, std::less<>> jobs;
  std::uint64_t max_job_bytes = kMaxPrintJobBytes;
};

// Opens the job, replacing one of the same id; its title is kept as one short line, and a
// printer id longer than a printer's can be as none. Fails (Io) when no file can be made.
[[nodiscard]] Expected<void, PrintError> begin_print_job(PrintJobTable& table, std::string job_id,
                                                         std::string printer_id,
                                                         std::string mime_type, std::string title,
                                                         const core::wire::PrintOptions& options);

// None while the job goes on; the finished job (out of the table) on its last chunk.
// A job that would pass the cap, or whose bytes cannot be stored, is removed with the error;
// one whose chunk is out of order or not Base64 stays for the caller to drop.
[[nodiscard]] Expected<std::optional<PrintJob>, PrintError> apply_print_chunk(
    PrintJobTable& table, std::string_view job_id, std::uint32_t seq, std::string_view data_b64,
    bool last);

void drop_print_job(PrintJobTable& table, std::string_view job_id);

// Removes the jobs whose last chunk came `limit` or more before `now`; their ids, in id order.
[[nodiscard]] std::vector<std::string> drop_stalled_print_jobs(PrintJobTable& table,
                                                               PrintJob::Clock::time_point now,
                                                               PrintJob::Clock::duration limit);
// The task was busy with its own work (the printer list, a submission, a reply) from `from` to
// `to`: that time counts toward no job's stall, since chunks that came meanwhile were waiting in
// the queue, not late.
void exclude_busy_time(PrintJobTable& table, PrintJob::Clock::time_point from,
                       PrintJob::Clock::time_point to);
// When the next job would stall, if any is being received.
[[nodiscard]] std::optional<PrintJob::Clock::time_point> next_print_job_stall(
    const PrintJobTable& table, PrintJob::Clock::duration limit);

}  // namespace hollesmirn::native
