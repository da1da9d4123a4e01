/*
 * Keeps the jobs being reassembled, each with its own anonymous spool file, order counter and time
 * of its last chunk. begin_print_job opens a job. apply_print_chunk checks the chunk's order,
 * decodes it, enforces the size cap, appends it, and hands the job back on its last chunk. A job
 * leaves the table when it finishes, when a chunk fails the size cap or cannot be stored, when it
 * is dropped, or when it stalls. exclude_busy_time and next_print_job_stall keep the stall clock,
 * which counts only waiting time.
 */
#include "native/printing/print_job_table.hpp"

#include <utility>

#include "base/text/bounded_text.hpp"
#include "core/util/base64.hpp"

namespace hollesmirn::native {
namespace {

PrintError decode_error(std::string text) {
  return PrintError{PrintError::Kind::Decode, std::move(text)};
}

}  // namespace

Expected<void, PrintError> begin_print_job(PrintJobTable& table, std::string job_id,
                                           std::string printer_id, std::string mime_type,
                                           std::string title,
                                           const core::wire::PrintOptions& options) {
  // The spool file is created first, so a failure leaves the table unchanged.
  auto document = core::platform::AnonymousFile::create();
  if (!document) {
    return unexpected(PrintError{PrintError::Kind::Io, "no spool file for job " + job_id + ": " +
                                                           document.error().message()});
  }
  // What the workspace sends is kept as far as anyone can use it: the title as the one line
  // the dialog shows (a line break would pass for the client's own words), the printer id only
  // when a printer can have it.
  if (printer_id.size() > core::wire::MAX_PRINTER_ID_BYTES) printer_id.clear();
  PrintJob job{.printer_id = std::move(printer_id),
               .title = text::one_line_for_display(title),
               .mime_type = std::move(mime_type),
               .media_size = options.media_size,
               .copies = options.copies,
               .two_sided = options.duplex,
               .color = options.color,
               .document = std::move(*document),
               .next_seq = 0,
               .last_chunk = PrintJob::Clock::now()};
  // A restart under the same id replaces the old job: its stored bytes are discarded and the
  // sequence begins again at 0.
  table.jobs.insert_or_assign(std::move(job_id), std::move(job));
  return {};
}

Expected<std::optional<PrintJob>, PrintError> apply_print_chunk(PrintJobTable& table,
                                                                std::string_view job_id,
                                                                std::uint32_t seq,
                                                                std::string_view data_b64,
                                                                bool last) {
  const auto found = table.jobs.find(job_id);
  if (found == table.jobs.end())
    return unexpected(decode_error("unknown job " + std::string(job_id)));
  PrintJob& job = found->second;
  // After chunks 0 and 1 the job expects 2, so seq 3 or a repeated 1 is refused. That error and a
  // decode error leave the job in the table for the caller to drop.
  if (seq != job.next_seq) {
    return unexpected(decode_error("out-of-order chunk: got seq=" + std::to_string(seq) +
                                   " expected " + std::to_string(job.next_seq)));
  }
  // One chunk's bytes at a time in memory (up to 12 MiB), released once stored.
  std::string decoded;
  if (auto valid = core::util::base64_decode_append(data_b64, decoded); !valid) {
    return unexpected(decode_error("base64: " + valid.error()));
  }
  // The cap counts the stored bytes plus this chunk; e.g. with a cap of 100, 90 stored and 20
  // decoded make 110, so the job is refused and erased.
  const std::uint64_t total = job.document.size() + decoded.size();
  if (total > table.max_job_bytes) {
    std::string text = "job " + std::string(job_id) + " would reach " + std::to_string(total) +
                       " bytes, over the " + std::to_string(table.max_job_bytes) + "-byte cap";
    table.jobs.erase(found);
    return unexpected(PrintError{PrintError::Kind::TooLarge, std::move(text)});
  }
  if (auto stored = job.document.append(decoded); !stored) {
    std::string text = "job " + std::string(job_id) + " not stored: " + stored.error().message();
    table.jobs.erase(found);
    return unexpected(PrintError{PrintError::Kind::Io, std::move(text)});
  }
  // The counter and the clock advance only after the bytes are stored.
  ++job.next_seq;
  job.last_chunk = PrintJob::Clock::now();
  // An empty optional means more chunks are expected.
  if (!last) return std::optional<PrintJob>();
  // The job is moved out before the erase, since the erase destroys the entry.
  PrintJob finished = std::move(job);
  table.jobs.erase(found);
  return std::optional<PrintJob>(std::move(finished));
}

void drop_print_job(PrintJobTable& table, std::string_view job_id) {
  if (const auto found = table.jobs.find(job_id); found != table.jobs.end())
    table.jobs.erase(found);
}

std::vector<std::string> drop_stalled_print_jobs(PrintJobTable& table,
                                                 PrintJob::Clock::time_point now,
                                                 PrintJob::Clock::duration limit) {
  std::vector<std::string> dropped;
  for (auto job = table.jobs.begin(); job != table.jobs.end();) {
    // A job idle for exactly the limit is already dropped.
    if (now - job->second.last_chunk >= limit) {
      dropped.push_back(job->first);
      job = table.jobs.erase(job);
    } else {
      ++job;
    }
  }
  return dropped;
}

void exclude_busy_time(PrintJobTable& table, PrintJob::Clock::time_point from,
                       PrintJob::Clock::time_point to) {
  // An empty or reversed interval changes nothing.
  if (to <= from) return;
  for (auto& [id, job] : table.jobs) {
    // A chunk seen before the busy time is shifted by its length; e.g. a last chunk at 10 s with
    // busy time from 12 s to 15 s becomes 13 s.
    if (job.last_chunk < from) {
      job.last_chunk += to - from;
    } else if (job.last_chunk < to) {
      job.last_chunk = to;  // opened or fed while busy: only the rest of that time was busy
    }
  }
}

std::optional<PrintJob::Clock::time_point> next_print_job_stall(const PrintJobTable& table,
                                                                PrintJob::Clock::duration limit) {
  std::optional<PrintJob::Clock::time_point> first;
  for (const auto& [id, job] : table.jobs) {
    // The earliest last chunk plus limit wins; an empty table gives no time.
    if (!first || job.last_chunk + limit < *first) first = job.last_chunk + limit;
  }
  return first;
}

}  // namespace hollesmirn::native
