#include "printing/print_job_table.hpp"

#include <utility>

#include "util/base64.hpp"

namespace hollesmirn::native {
namespace {

PrintError decode_error(std::string text) {
  return PrintError{PrintError::Kind::Decode, std::move(text)};
}

}  // namespace

void begin_print_job(PrintJobTable& table, std::string job_id, std::string printer_id,
                     std::string mime_type, std::string title, const core::PrintOptions& options) {
  PrintJob job;
  job.printer_id = std::move(printer_id);
  job.title = std::move(title);
  job.mime_type = std::move(mime_type);
  job.media_size = options.media_size;
  job.copies = options.copies;
  job.two_sided = options.duplex;
  job.color = options.color;
  table.jobs.insert_or_assign(std::move(job_id), std::move(job));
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
  if (seq != job.next_seq) {
    return unexpected(decode_error("out-of-order chunk: got seq=" + std::to_string(seq) +
                                   " expected " + std::to_string(job.next_seq)));
  }
  // Decoded straight onto the document; the cap is checked on the new total afterwards, so a
  // bad chunk is reported as such even when it would also pass the cap.
  if (auto decoded = base64_decode_append(data_b64, job.data); !decoded) {
    return unexpected(decode_error("base64: " + decoded.error()));
  }
  const std::uint64_t total = job.data.size();
  if (total > table.max_job_bytes) {
    std::string text = "job " + std::string(job_id) + " would reach " + std::to_string(total) +
                       " bytes, over the " + std::to_string(table.max_job_bytes) + "-byte cap";
    table.jobs.erase(found);
    return unexpected(PrintError{PrintError::Kind::TooLarge, std::move(text)});
  }
  ++job.next_seq;
  if (!last) return std::optional<PrintJob>();
  PrintJob finished = std::move(job);
  table.jobs.erase(found);
  // Growth by appending can leave up to twice the document reserved; a held job keeps only
  // its bytes while it waits for the user.
  finished.data.shrink_to_fit();
  return std::optional<PrintJob>(std::move(finished));
}

void drop_print_job(PrintJobTable& table, std::string_view job_id) {
  if (const auto found = table.jobs.find(job_id); found != table.jobs.end())
    table.jobs.erase(found);
}

}  // namespace hollesmirn::native
