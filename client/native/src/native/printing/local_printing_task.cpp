/*
 * Serves the printer channel for one session. local_printing_task announces once, then loops over
 * frames and decisions. Before each input it drops jobs whose chunks stopped, and afterwards it
 * moves every job's clock past the time spent busy. A job's chunks collect in table_. The last
 * chunk moves the job out: its document goes to documents_, and a request goes onto the shared
 * pending list that the dialog reads. A decision then takes the document back out, either for a
 * submission on the blocking pool or for a cancellation reported as a JobError. cups_print_service
 * wires the CUPS functions to one shared description store.
 */
#include "native/printing/local_printing_task.hpp"

// Sections: the announce; frames from the workspace; hand-over to the dialog; decisions.

#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "base/log/log.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/runtime.hpp"
#include "native/log_targets.hpp"
#include "native/printing/print_job_table.hpp"
#include "native/printing/printing_inputs.hpp"

namespace hollesmirn::native {
namespace {

// Sent both to the user, as the request's outcome, and to the workspace, in the JobError.
constexpr std::string_view kInternalPrintError = "internal print error";
constexpr std::string_view kNoDocumentHeld = "the document is no longer held";

// Rethrows the captured exception only to read its message; an exception not derived from
// std::exception gets a fixed text.
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The position of the asked-for destination, else of the default one, else 0.
std::size_t selected_printer_for(const std::vector<LocalPrinter>& printers,
                                 const std::string& printer_id) {
  // An exact name match wins over the default.
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (printers[i].name == printer_id) return i;
  }
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (printers[i].is_default) return i;
  }
  // Zero is also returned when the list is empty.
  return 0;
}

class LocalPrinting {
 public:
  // The pool is held by reference, so it must outlive this object.
  LocalPrinting(core::session::PrinterQueue::Sender replies,
                std::shared_ptr<PendingPrintRequests> pending, asio::thread_pool& pool,
                PrintService service, std::chrono::milliseconds stall_limit)
      : replies_(std::move(replies)),
        pending_(std::move(pending)),
        pool_(pool),
        service_(std::move(service)),
        stall_limit_(stall_limit) {}

  // False when the outbound queue closed before the announce: the task then ends.
  asio::awaitable<bool> announce();
  asio::awaitable<void> on_frame(core::wire::PrinterFrame frame);
  asio::awaitable<void> on_decision(PrintDecision decision);
  // Gives up the jobs whose chunks stopped coming by `now`, each with a JobError.
  asio::awaitable<void> drop_stalled_jobs(PrintJob::Clock::time_point now);
  void exclude_busy_time(PrintJob::Clock::time_point from, PrintJob::Clock::time_point to) {
    native::exclude_busy_time(table_, from, to);
  }
  // When the next job being received would stall, if any is.
  [[nodiscard]] std::optional<PrintJob::Clock::time_point> next_stall() const {
    return next_print_job_stall(table_, stall_limit_);
  }

 private:
  asio::awaitable<void> on_job_request(core::wire::PrinterFrame::JobRequest request);
  asio::awaitable<void> on_job_chunk(core::wire::PrinterFrame::JobChunk chunk);
  asio::awaitable<void> hand_over(std::string job_id, PrintJob job);
  asio::awaitable<void> submit(PrintDecision::Print print, core::platform::AnonymousFile document);
  asio::awaitable<void> send_job_error(std::string job_id, std::string message);
  // Replies wait for room; once the uplink is gone they are dropped without a word.
  asio::awaitable<void> reply(core::wire::PrinterFrame frame);

  core::session::PrinterQueue::Sender replies_;
  std::shared_ptr<PendingPrintRequests> pending_;
  asio::thread_pool& pool_;
  PrintService service_;
  std::chrono::milliseconds stall_limit_;
  // Jobs still receiving chunks; a job leaves it on its last chunk, on an error, or on a stall.
  PrintJobTable table_;
  // Offered, not yet decided.
  std::map<std::string, core::platform::AnonymousFile, std::less<>> documents_;
};

// ---- the announce -------------------------------------------------------------------------------

asio::awaitable<bool> LocalPrinting::announce() {
  auto printers = co_await service_.announce_list();
  // A failed enumeration does not end the task: jobs can still be received and offered.
  if (!printers) {
    log::warn(kProgramLogTarget, "printer enumeration failed",
              {{"backend", kPrintBackendName}, {"error", printers.error().display()}});
    co_return true;
  }
  // With no printers, no Announce frame is sent at all.
  if (printers->empty()) {
    log::info(kProgramLogTarget, "no local printers to announce", {{"backend", kPrintBackendName}});
    co_return true;
  }
  log::info(kProgramLogTarget, "announcing local printers",
            {{"backend", kPrintBackendName}, {"count", printers->size()}});
  core::wire::PrinterFrame frame{core::wire::PrinterFrame::Announce{1, std::move(*printers)}};
  // A failed send means the outbound queue is closed; the false result ends the task before any
  // input is read.
  auto sent = co_await replies_.send(std::move(frame));
  if (!sent) {
    log::warn(kProgramLogTarget, "printer outbound closed before announce");
    co_return false;
  }
  co_return true;
}

// ---- frames from the workspace ------------------------------------------------------------------

asio::awaitable<void> LocalPrinting::reply(core::wire::PrinterFrame frame) {
  // The send result is ignored on purpose, so a reply on a closed uplink vanishes.
  auto sent = co_await replies_.send(std::move(frame));
  (void)sent;
}

asio::awaitable<void> LocalPrinting::send_job_error(std::string job_id, std::string message) {
  core::wire::PrinterFrame frame{
      core::wire::PrinterFrame::JobError{std::move(job_id), std::move(message)}};
  co_await reply(std::move(frame));
}

asio::awaitable<void> LocalPrinting::on_frame(core::wire::PrinterFrame frame) {
  // Only JobRequest and JobChunk are acted on; any other frame is logged and ignored.
  if (auto* request = std::get_if<core::wire::PrinterFrame::JobRequest>(&frame.value)) {
    co_await on_job_request(std::move(*request));
  } else if (auto* chunk = std::get_if<core::wire::PrinterFrame::JobChunk>(&frame.value)) {
    co_await on_job_chunk(std::move(*chunk));
  } else {
    log::debug(kProgramLogTarget, "printer handler ignoring frame",
               {{"other", core::wire::to_debug_string(frame)}});
  }
}

asio::awaitable<void> LocalPrinting::on_job_request(core::wire::PrinterFrame::JobRequest request) {
  // A request for an id already being received replaces that job and is not counted against the
  // limit. Otherwise receiving and waiting jobs count together; e.g. 5 receiving plus 3 waiting
  // for the user reach 8, and the request is refused.
  const bool restarts = table_.jobs.contains(request.job_id);
  if (!restarts && table_.jobs.size() + documents_.size() >= kMaxHeldPrintJobs) {
    const PrintError refused{PrintError::Kind::TooManyJobs,
                             std::to_string(kMaxHeldPrintJobs) + " jobs are already held"};
    log::warn(kProgramLogTarget, "print job refused", {{"error", refused.display()}});
    co_await send_job_error(std::move(request.job_id), refused.display());
    co_return;
  }
  // The id is copied because the request's own id is moved into begin_print_job.
  std::string job_id = request.job_id;
  auto begun =
      begin_print_job(table_, std::move(request.job_id), std::move(request.printer_id),
                      std::move(request.mime_type), std::move(request.title), request.options);
  if (!begun) {
    log::warn(kProgramLogTarget, "print job refused", {{"error", begun.error().display()}});
    co_await send_job_error(std::move(job_id), begun.error().display());
    co_return;
  }
  core::wire::PrinterFrame accepted{core::wire::PrinterFrame::JobAccepted{std::move(job_id)}};
  co_await reply(std::move(accepted));
}

asio::awaitable<void> LocalPrinting::on_job_chunk(core::wire::PrinterFrame::JobChunk chunk) {
  // The result is an error, an empty optional while more chunks are due, or the finished job.
  auto applied = apply_print_chunk(table_, chunk.job_id, chunk.seq, chunk.data_b64, chunk.last);
  // The Base64 text can be 16 MiB; it is not needed past this point.
  chunk.data_b64 = std::string();
  if (!applied) {
    const std::string error = applied.error().display();
    log::warn(kProgramLogTarget, "chunk reassembly failed", {{"error", error}});
    // Any chunk error ends the job. Some failures have already erased it inside apply_print_chunk,
    // and dropping an absent id does nothing.
    drop_print_job(table_, chunk.job_id);
    co_await send_job_error(std::move(chunk.job_id), error);
    co_return;
  }
  if (*applied) co_await hand_over(std::move(chunk.job_id), std::move(**applied));
}

asio::awaitable<void> LocalPrinting::drop_stalled_jobs(PrintJob::Clock::time_point now) {
  // The limit is shown in whole seconds when it divides evenly; e.g. 120000 gives "120 s", and
  // 1500 gives "1500 ms".
  const auto limit_ms = stall_limit_.count();
  const std::string limit_text = limit_ms % 1000 == 0 ? std::to_string(limit_ms / 1000) + " s"
                                                      : std::to_string(limit_ms) + " ms";
  // Each dropped job gets exactly one JobError.
  for (std::string& job_id : drop_stalled_print_jobs(table_, now, stall_limit_)) {
    const PrintError stalled{PrintError::Kind::Stalled, "no chunk for " + limit_text};
    log::warn(kProgramLogTarget, "print job dropped (chunks stopped)",
              {{"job_id", job_id}, {"limit_ms", limit_ms}});
    co_await send_job_error(std::move(job_id), stalled.display());
  }
}

// ---- hand-over to the dialog --------------------------------------------------------------------

asio::awaitable<void> LocalPrinting::hand_over(std::string job_id, PrintJob job) {
  std::vector<LocalPrinter> printers;
  try {
    // Listing the dialog's printers blocks, so it runs on the blocking pool; any exception leaves
    // the list empty, and the job is still offered.
    printers = co_await core::platform::run_blocking(pool_, service_.dialog_list);
  } catch (...) {
    printers.clear();  // offered with no printer; the dialog says so
  }
  PendingPrintRequest request;
  request.job_id = job_id;
  request.title = job.title;
  request.mime_type = job.mime_type;
  // The index is computed before the list is moved into the request.
  request.selected_printer = selected_printer_for(printers, job.printer_id);
  request.printers = std::move(printers);
  // A copy count of 0 is offered as 1.
  request.copies = job.copies == 0 ? 1 : job.copies;
  request.two_sided = job.two_sided;
  request.paper = paper_for_media(job.media_size);
  {
    // The pending list is shared with the dialog side, so it is changed only under its mutex.
    std::lock_guard lock(pending_->mutex);
    pending_->requests.push_back(std::move(request));
  }
  // The document waits here until the user decides; an earlier document held under the same id is
  // replaced.
  documents_.insert_or_assign(std::move(job_id), std::move(job.document));
}

// ---- decisions ----------------------------------------------------------------------------------

asio::awaitable<void> LocalPrinting::on_decision(PrintDecision decision) {
  // A decision is matched to its document by job id.
  const auto stored = documents_.find(decision.job_id());
  if (stored == documents_.end()) {
    log::debug(kProgramLogTarget, "decision for unknown/expired print job",
               {{"job_id", decision.job_id()}});
    // A Print of an id the workspace sent twice: the document went with the first answer.
    if (std::holds_alternative<PrintDecision::Print>(decision.value)) {
      // A cancel of an unknown id is dropped silently, while a Print still gets an outcome telling
      // the user nothing was printed.
      print_outcome(*pending_, decision.job_id(), std::string(kNoDocumentHeld));
    }
    co_return;
  }
  // The document is removed before the submission, so a repeated decision for this id finds
  // nothing.
  core::platform::AnonymousFile document = std::move(stored->second);
  documents_.erase(stored);
  if (auto* print = std::get_if<PrintDecision::Print>(&decision.value)) {
    co_await submit(std::move(*print), std::move(document));
  } else {
    // A cancellation reaches the workspace only; no outcome is set for the user.
    co_await send_job_error(decision.job_id(), "cancelled by user");
  }
}

asio::awaitable<void> LocalPrinting::submit(PrintDecision::Print print,
                                            core::platform::AnonymousFile document) {
  // The size is read before the document is moved into the submitting closure.
  const std::uint64_t bytes = document.size();
  LpJob job{print.printer, print.title, print.media, print.copies, print.two_sided};
  // It stays empty only when running the task threw, which sets a failed join apart from a failed
  // submission.
  std::optional<Expected<void, LocalPrintError>> submitted;
  std::string join_failure;
  try {
    // Named before the co_await: g++ miscompiles a capturing temporary inside one.
    auto run_submit = [submit = service_.submit, job = std::move(job),
                       document = std::move(document)]() mutable { return submit(job, document); };
    submitted = co_await core::platform::run_blocking(pool_, std::move(run_submit));
  } catch (...) {
    join_failure = failure_text(std::current_exception());
  }
  // There are three outcomes. A failed join or a failed `lp` sets the user's outcome and sends a
  // JobError, while success sets an empty outcome and sends JobDone with the document's byte
  // count.
  if (!submitted) {
    log::warn(kProgramLogTarget, "print submit task join failed", {{"error", join_failure}});
    print_outcome(*pending_, print.job_id, std::string(kInternalPrintError));
    co_await send_job_error(std::move(print.job_id), std::string(kInternalPrintError));
  } else if (!*submitted) {
    const std::string error = submitted->error().display();
    log::warn(kProgramLogTarget, "local print submit failed",
              {{"backend", kPrintBackendName}, {"error", error}});
    // The user is told as well as the workspace.
    print_outcome(*pending_, print.job_id, error);
    co_await send_job_error(std::move(print.job_id), error);
  } else {
    print_outcome(*pending_, print.job_id, std::nullopt);
    core::wire::PrinterFrame done{
        core::wire::PrinterFrame::JobDone{std::move(print.job_id), std::nullopt, bytes}};
    co_await reply(std::move(done));
  }
}

}  // namespace

// Both listing functions capture the same PrinterDescriptions, so a destination described for the
// announce is reused for the dialog. The pool is captured by reference and must outlive the
// service.
PrintService cups_print_service(asio::thread_pool& blocking_pool) {
  PrintService service;
  auto known = std::make_shared<PrinterDescriptions>();
  service.announce_list = [&blocking_pool, known] {
    return discover_printers(blocking_pool, *known);
  };
  service.dialog_list = [known] { return discover_cups_printers(*known); };
  service.submit = [](const LpJob& job, const core::platform::AnonymousFile& document) {
    return submit_job_via_lp(job, document);
  };
  return service;
}

bool local_printing_disabled() {
  // The variable is read through the platform's environment switch.
  return core::platform::environment_switch("HOLLESMIRN_DISABLE_LOCAL_PRINTING");
}

asio::awaitable<void> local_printing_task(core::session::PrinterQueue::Receiver frames,
                                          core::session::PrinterQueue::Sender replies,
                                          PrintDecisionQueue::Receiver decisions,
                                          std::shared_ptr<PendingPrintRequests> pending,
                                          asio::thread_pool& blocking_pool, PrintService service,
                                          std::chrono::milliseconds stall_limit) {
  // Frames and decisions are not read until the announce has been attempted.
  LocalPrinting printing(std::move(replies), std::move(pending), blocking_pool, std::move(service),
                         stall_limit);
  // Frames and decisions that arrive meanwhile wait in their queues.
  if (!co_await printing.announce()) co_return;
  PrintingInputs inputs(std::move(frames), std::move(decisions));
  // next is given the earliest stall time, if any job is being received; the loop ends when it
  // yields no input.
  while (auto input = co_await inputs.next(printing.next_stall())) {
    // From here until the next wait the task is busy on its own account.
    const auto busy_from = PrintJob::Clock::now();
    // Before the input: a request may need the place of a job that has stalled meanwhile.
    co_await printing.drop_stalled_jobs(busy_from);
    // An input of neither kind is skipped here, but stalled jobs are still dropped and busy time
    // is still excluded.
    if (auto* frame = std::get_if<core::wire::PrinterFrame>(&*input)) {
      co_await printing.on_frame(std::move(*frame));
    } else if (auto* decision = std::get_if<PrintDecision>(&*input)) {
      co_await printing.on_decision(std::move(*decision));
    }
    // Shifting every job's clock by the time just spent keeps that work from counting toward a
    // stall.
    printing.exclude_busy_time(busy_from, PrintJob::Clock::now());
  }
}

}  // namespace hollesmirn::native
