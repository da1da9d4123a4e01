#pragma once
// The client's end of the printer channel, one task per session: it announces the local
// printers once, reassembles each job the workspace sends, offers the finished job to the
// print dialog and, on the user's decision, submits it to the local print service or reports
// the cancellation. Every job ends for the workspace in one JobDone or JobError, unless it is
// never completed or never decided; a print the user chose that did not happen is also told to
// the user, on the request the dialog shows.

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/anonymous_file.hpp"
#include "core/session/session_core.hpp"
#include "native/printing/cups_backend.hpp"
#include "native/printing/print_job_table.hpp"
#include "native/printing/print_requests.hpp"

namespace hollesmirn::native {

// Jobs held at once, being received or waiting for the user; a request beyond this is refused,
// so a workspace cannot make the client hold an unbounded number of 100 MiB documents.
inline constexpr std::size_t kMaxHeldPrintJobs = 8;

// What the task asks of the local print service: the program's is CUPS, tests use stand-ins.
struct PrintService {
  // The announce list (awaited on the runtime).
  std::function<asio::awaitable<Expected<std::vector<core::wire::PrinterDescriptor>, PrintError>>()>
      announce_list;
  // The dialog list; blocking, run on the blocking pool.
  std::function<std::vector<LocalPrinter>()> dialog_list;
  // One submission; blocking, run on the blocking pool.
  std::function<Expected<void, LocalPrintError>(const LpJob&,
                                                const core::platform::AnonymousFile& document)>
      submit;
};

[[nodiscard]] PrintService cups_print_service(asio::thread_pool& blocking_pool);

// HOLLESMIRN_DISABLE_LOCAL_PRINTING read with the environment switch rule.
[[nodiscard]] bool local_printing_disabled();

// Runs until the inbound frames or the decisions end, or the outbound queue is found closed
// before the announce. A job none of whose chunks came for `stall_limit` is dropped; only
// time spent waiting for an input counts, not time the task spends on its own work.
asio::awaitable<void> local_printing_task(
    core::session::PrinterQueue::Receiver frames, core::session::PrinterQueue::Sender replies,
    PrintDecisionQueue::Receiver decisions, std::shared_ptr<PendingPrintRequests> pending,
    asio::thread_pool& blocking_pool, PrintService service,
    std::chrono::milliseconds stall_limit = kStalledPrintJobLimit);

}  // namespace hollesmirn::native
