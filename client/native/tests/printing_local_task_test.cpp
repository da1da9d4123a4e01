// The local printing task between the printer channel and the user, with a stand-in print
// service: announce, reassembly, the offered request, and every kind of decision.

#include "native/printing/local_printing_task.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/log/log_sink.hpp"
#include "core/platform/runtime.hpp"
#include "core/util/base64.hpp"
#include "support/eventually.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using core::wire::PrinterFrame;
using Announce = Expected<std::vector<core::wire::PrinterDescriptor>, PrintError>;

// A coroutine that hands back a fixed announce result without suspending, so each test chooses
// what printer enumeration returns.
asio::awaitable<Announce> canned_announce(Announce result) { co_return result; }

// kHome comes first in the default printer list and is the one selected when a job names a
// destination that is not local.
const LocalPrinter kOffice{"Office", "Front desk", "Laser", true, false, false};
const LocalPrinter kHome{"Home", "Home inkjet", "Inkjet", false, true, true};

// What the stand-in service was asked to print.
struct Submitted {
  LpJob job;
  std::string document;
};

// Runs local_printing_task on its own runtime. The test holds the far end of each queue: it sends
// frames and decisions, and it receives replies.
class PrintingTask : public ::testing::Test {
 protected:
  void SetUp() override { runtime_ = core::platform::Runtime::create(1, 2).value(); }
  // Resetting both senders closes the task's inputs so it can return. The 5 s wait checks that it
  // did, before the runtime is stopped under it.
  void TearDown() override {
    frames_tx_.reset();
    decisions_tx_.reset();
    if (done_.valid()) {
      EXPECT_EQ(done_.wait_for(5s), std::future_status::ready);
    }
    runtime_->stop();
  }

  void start(Announce announce = Announce(std::vector<core::wire::PrinterDescriptor>{}),
             std::vector<LocalPrinter> printers = {kHome, kOffice}) {
    PrintService service;
    // The announce result is captured by value, so each call builds a coroutine over its own copy.
    service.announce_list = [announce] { return canned_announce(announce); };
    // The delay is copied when start() runs, so a test must set dialog_list_delay_ before calling
    // start().
    service.dialog_list = [printers, delay = dialog_list_delay_] {
      std::this_thread::sleep_for(delay);  // a slow lpstat
      return printers;
    };
    // This may run off the test thread, so `submitted_` is guarded by mutex_. The job is recorded
    // before the throw, so a throwing submit still counts in submitted().
    service.submit = [this](const LpJob& job, const core::platform::AnonymousFile& document) {
      std::lock_guard lock(mutex_);
      submitted_.push_back(Submitted{job, testing::read_file(document)});
      if (submit_throws_) throw std::runtime_error("pool gone");
      return submit_result_;
    };
    // Frames and replies each go through a queue bounded at 32; decisions go through an unbounded
    // queue.
    auto [frames_tx, frames_rx] = core::session::PrinterQueue::bounded(32);
    auto [replies_tx, replies_rx] = core::session::PrinterQueue::bounded(32);
    auto [decisions_tx, decisions_rx] = PrintDecisionQueue::unbounded();
    frames_tx_.emplace(std::move(frames_tx));
    decisions_tx_.emplace(std::move(decisions_tx));
    replies_rx_ = std::move(replies_rx);
    // Replacing the receiver with an empty one drops the real reader, so the replies queue has no
    // receiver before the task tries to announce.
    if (uplink_gone_) replies_rx_ = core::session::PrinterQueue::Receiver();
    // use_future turns the task's completion into done_, which TearDown and the end-of-task tests
    // wait on.
    done_ = asio::co_spawn(
        runtime_->executor(),
        local_printing_task(std::move(frames_rx), std::move(replies_tx), std::move(decisions_rx),
                            pending_, runtime_->blocking_pool(), std::move(service), stall_limit_),
        asio::use_future);
  }

  void send(PrinterFrame frame) {
    // send_blocking waits for room in the bounded queue. It fails only once the task has let go of
    // its receiving end.
    ASSERT_TRUE(frames_tx_->send_blocking(std::move(frame)).has_value());
  }
  void decide(PrintDecision decision) {
    // try_send does not wait; on the unbounded queue it fails only if the task has closed its
    // side.
    ASSERT_TRUE(decisions_tx_->try_send(std::move(decision)).has_value());
  }
  // Print chosen in the dialog on the `index`-th request, which then waits there for the
  // outcome; the request once the print service has answered.
  std::optional<PendingPrintRequest> print_and_wait(std::size_t index) {
    // First marks the request answered and submitting under the shared lock, then sends a one-copy
    // Print for Office. It then polls up to 5 s for the task to clear `submitting`. It returns the
    // request's final state, or nullopt if the task never cleared it.
    std::string job_id;
    {
      std::lock_guard lock(pending_->mutex);
      PendingPrintRequest& r = pending_->requests.at(index);
      r.answered = true;
      r.submitting = true;
      job_id = r.job_id;
    }
    decide(PrintDecision{PrintDecision::Print{job_id, "Office", "", "", 1, false}});
    const auto answered = [&] {
      std::lock_guard lock(pending_->mutex);
      return !pending_->requests[index].submitting;
    };
    if (!test_support::eventually(answered, 5s)) return std::nullopt;
    std::lock_guard lock(pending_->mutex);
    return pending_->requests[index];
  }

  std::optional<PrinterFrame> reply(std::chrono::milliseconds wait = 5s) {
    // Gives nullopt when no frame arrives within `wait`, so a test can also assert that nothing
    // was sent.
    auto frame = replies_rx_.receive_blocking(wait);
    if (!frame) return std::nullopt;
    return std::move(*frame);
  }

  void send_job(const std::string& id, std::vector<std::string> chunks,
                core::wire::PrintOptions options = {}, std::string printer_id = "Office") {
    // The job is requested under the title Quarterly. JobAccepted must come back before any chunk
    // is sent.
    send(PrinterFrame{
        PrinterFrame::JobRequest{id, printer_id, "application/pdf", 99, "Quarterly", options}});
    EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{id}}));
    // Chunks are numbered from 0. `seq + 1 == chunks.size()` marks only the last one final.
    for (std::uint32_t seq = 0; seq < chunks.size(); ++seq) {
      send(PrinterFrame{PrinterFrame::JobChunk{id, seq, core::util::base64_encode(chunks[seq]),
                                               seq + 1 == chunks.size()}});
    }
  }

  // Waits until the task has offered `count` requests.
  std::vector<PendingPrintRequest> offered(std::size_t count) {
    // Polls up to 5 s until at least `count` requests are listed. It returns a copy taken under
    // the lock, or an empty list on timeout.
    const auto there = [&] {
      std::lock_guard lock(pending_->mutex);
      return pending_->requests.size() >= count;
    };
    if (!test_support::eventually(there, 5s)) return {};
    std::lock_guard lock(pending_->mutex);
    return pending_->requests;
  }

  std::vector<Submitted> submitted() {
    std::lock_guard lock(mutex_);
    return submitted_;
  }

  // Captures the log records written during the test, so the checks can count messages by their
  // text.
  log::CaptureSink logs_;
  std::shared_ptr<core::platform::Runtime> runtime_;
  // Shared with the task. Both sides read and change the requests under its mutex.
  std::shared_ptr<PendingPrintRequests> pending_ = std::make_shared<PendingPrintRequests>();
  std::optional<core::session::PrinterQueue::Sender> frames_tx_;
  std::optional<PrintDecisionQueue::Sender> decisions_tx_;
  core::session::PrinterQueue::Receiver replies_rx_;
  std::future<void> done_;
  std::mutex mutex_;
  std::vector<Submitted> submitted_;
  // Default-constructed, this holds the success value that the `{}` rows rely on. Tests change it
  // before sending the decision that reaches submit.
  Expected<void, LocalPrintError> submit_result_;
  bool submit_throws_ = false;
  bool uplink_gone_ = false;
  // These two are read by start(), so they take effect only if set before it.
  std::chrono::milliseconds stall_limit_ = kStalledPrintJobLimit;
  std::chrono::milliseconds dialog_list_delay_{0};
};

TEST_F(PrintingTask, AnnouncesOnceAndPrintsAThreeChunkJobAfterTheUsersChoice) {
  core::wire::PrinterDescriptor office{"Office", "Front desk", "Laser",
                                       false,    true,         {"application/pdf"}};
  start(Announce(std::vector<core::wire::PrinterDescriptor>{office}));
  // The announce is the first reply, sent before any job frame is read.
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::Announce{1, {office}}}));

  send_job("j1", {"%PDF", "-1.7", "\n%%EOF"},
           core::wire::PrintOptions{true, true, 0, "na_letter_8.5x11in"});
  const auto requests = offered(1);
  ASSERT_EQ(requests.size(), 1u);
  const PendingPrintRequest& request = requests[0];
  EXPECT_EQ(request.job_id, "j1");
  EXPECT_EQ(request.title, "Quarterly");
  EXPECT_EQ(request.mime_type, "application/pdf");
  // The request offers the dialog's printer list, not the announced descriptors.
  EXPECT_EQ(request.printers, (std::vector<LocalPrinter>{kHome, kOffice}));
  // Office sits at index 1 of {kHome, kOffice}.
  EXPECT_EQ(request.selected_printer, 1u) << "the destination the workspace asked for";
  EXPECT_EQ(request.copies, 1u) << "0 copies means 1";
  EXPECT_TRUE(request.two_sided);
  // The media name "na_letter_8.5x11in" from the request options is offered as
  // PaperChoice::Letter.
  EXPECT_EQ(request.paper, PaperChoice::Letter);
  EXPECT_FALSE(request.answered);

  decide(PrintDecision{PrintDecision::Print{"j1", "Office", "Quarterly", "Letter", 2, true}});
  // JobDone carries the document size of 14 bytes: "%PDF" (4) + "-1.7" (4) + "\n%%EOF" (6).
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobDone{"j1", std::nullopt, 14}}));
  const auto jobs = submitted();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, "%PDF-1.7\n%%EOF");
  EXPECT_EQ(jobs[0].job.printer, "Office");
  EXPECT_EQ(jobs[0].job.media, "Letter");
  EXPECT_EQ(jobs[0].job.copies, 2u);
  EXPECT_TRUE(jobs[0].job.two_sided);

  // A second answer for the same job finds no document and sends nothing.
  decide(PrintDecision{PrintDecision::Cancel{"j1"}});
  EXPECT_EQ(reply(200ms), std::nullopt);
  EXPECT_EQ(logs_.with_message("decision for unknown/expired print job").size(), 1u);
  EXPECT_EQ(logs_.with_message("announcing local printers").size(), 1u);
}

TEST_F(PrintingTask, ChunkFaultsEndTheJobWithItsError) {
  start();
  send(PrinterFrame{
      PrinterFrame::JobRequest{"j1", "Office", "application/pdf", std::nullopt, "", {}}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{"j1"}}));
  // The first chunk has seq 1, not 0. The task answers with a JobError and ends j1, so the next
  // chunk for j1 is rejected as an unknown job.
  send(PrinterFrame{PrinterFrame::JobChunk{"j1", 1, "", false}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{
                         "j1", "decode: out-of-order chunk: got seq=1 expected 0"}}));
  send(PrinterFrame{PrinterFrame::JobChunk{"j1", 0, "", true}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{"j1", "decode: unknown job j1"}}));

  send(PrinterFrame{
      PrinterFrame::JobRequest{"j2", "Office", "application/pdf", std::nullopt, "", {}}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{"j2"}}));
  // A malformed Base64 chunk ends j2 with its decode error as the message.
  send(PrinterFrame{PrinterFrame::JobChunk{"j2", 0, "Zh==", true}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{
                         "j2", "decode: base64: invalid last symbol 104 at offset 1"}}));

  // Frames the workspace should not send are ignored.
  send(PrinterFrame{PrinterFrame::JobDone{"j9", std::nullopt, 3}});
  EXPECT_EQ(reply(200ms), std::nullopt);
  EXPECT_EQ(logs_.with_message("printer handler ignoring frame").size(), 1u);
  // Three reassembly failures: the out-of-order chunk, the unknown job and the bad Base64.
  EXPECT_EQ(logs_.with_message("chunk reassembly failed").size(), 3u);
  EXPECT_EQ(logs_.with_message("no local printers to announce").size(), 1u);
}

// Printer enumeration fails and the dialog list is empty, yet each job is still offered, with
// index 0 selected. Each kind of answer then produces exactly one JobError: a cancel, a submit
// that returns an error, and a submit that throws.
TEST_F(PrintingTask, EveryDecisionEndsInOneReply) {
  start(unexpected(PrintError{PrintError::Kind::SpoolerUnavailable, "lpstat: not found"}), {});
  send_job("cancelled", {"a"});
  send_job("fails", {"b"});
  send_job("crashes", {"c"});
  const auto requests = offered(3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].printers.empty()) << "offered even without printers";
  EXPECT_EQ(requests[0].selected_printer, 0u);

  decide(PrintDecision{PrintDecision::Cancel{"cancelled"}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{"cancelled", "cancelled by user"}}));
  // Set before the decision, because the submit callback reads it when the task calls it.
  submit_result_ = unexpected(LocalPrintError{LocalPrintError::Kind::PrinterFailed, "lp: gone"});
  decide(PrintDecision{PrintDecision::Print{"fails", "Office", "", "", 1, false}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{"fails", "printer error: lp: gone"}}));
  submit_throws_ = true;
  decide(PrintDecision{PrintDecision::Print{"crashes", "Office", "", "", 1, false}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{"crashes", "internal print error"}}));

  const auto warned = logs_.with_message("printer enumeration failed");
  ASSERT_EQ(warned.size(), 1u);
  // The logged error field is the quoted display text of the enumeration error.
  EXPECT_EQ(*warned[0].field("error"), "\"spooler not available: lpstat: not found\"");
  EXPECT_EQ(logs_.with_message("local print submit failed").size(), 1u);
  EXPECT_EQ(logs_.with_message("print submit task join failed").size(), 1u);
}

TEST_F(PrintingTask, APrintThatDidNotHappenIsToldOnItsRequest) {
  start();
  // Six jobs, two of them sharing the id "twice". Each row below sets the submit outcome, then
  // answers the next offered request in turn.
  for (const char* id : {"printed", "no-lp", "spooler", "crashes", "twice", "twice"}) {
    send_job(id, {"%PDF"});
  }
  ASSERT_EQ(offered(6).size(), 6u);

  const struct {
    Expected<void, LocalPrintError> result;
    bool throws;
    bool replied;
    std::string failure;
  } cases[] = {
      {{}, false, true, ""},
      {unexpected(LocalPrintError{LocalPrintError::Kind::NoPrintService, "lp not found"}), false,
       true, "no local print service: lp not found"},
      {unexpected(LocalPrintError{LocalPrintError::Kind::PrinterFailed,
                                  "lp: Destination \"Office\"\nis not accepting jobs."}),
       false, true, "printer error: lp: Destination \"Office\" is not accepting jobs."},
      {{}, true, true, "internal print error"},
      // The second request of an id the workspace sent twice: the first answer took the
      // document, so nothing is sent and nothing printed.
      {{}, false, true, ""},
      {{}, false, false, "the document is no longer held"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    submit_result_ = cases[i].result;
    submit_throws_ = cases[i].throws;
    const auto request = print_and_wait(i);
    ASSERT_TRUE(request.has_value()) << i << " still waits for the print service";
    EXPECT_EQ(request->failure, cases[i].failure) << i;
    // Rows that expect a reply wait up to 5 s. The one that expects none waits only 200 ms before
    // concluding nothing was sent.
    EXPECT_EQ(reply(cases[i].replied ? 5s : 200ms).has_value(), cases[i].replied) << i;
  }
  // Five submits: every row except the last, whose document had already been taken by the first
  // "twice" answer.
  EXPECT_EQ(submitted().size(), 5u);
}

TEST_F(PrintingTask, SelectsTheDefaultWhenTheAskedDestinationIsNotLocal) {
  start();
  // "Elsewhere" is not a local printer, so each request falls back to index 0, which is Home.
  send_job("a", {"x"}, {}, "Elsewhere");
  send_job("b", {"y"}, {}, "Elsewhere");
  auto requests = offered(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].selected_printer, 0u) << "Home is the default";
  EXPECT_EQ(requests[1].job_id, "b");
}

TEST_F(PrintingTask, RefusesJobsBeyondTheHeldLimit) {
  start();
  // Fills every held place with jobs j0 upward. The error text below shows the limit is 8.
  for (std::size_t i = 0; i < kMaxHeldPrintJobs; ++i) {
    const std::string id = "j" + std::to_string(i);
    send(PrinterFrame{
        PrinterFrame::JobRequest{id, "Office", "application/pdf", std::nullopt, "", {}}});
    EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{id}}));
  }
  send(PrinterFrame{
      PrinterFrame::JobRequest{"extra", "Office", "application/pdf", std::nullopt, "", {}}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobError{
                         "extra", "too many print jobs: 8 jobs are already held"}}));
  // Restarting a held job is no new job.
  send(PrinterFrame{
      PrinterFrame::JobRequest{"j0", "Office", "application/pdf", std::nullopt, "", {}}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{"j0"}}));
  // A job that ends makes room again.
  send(PrinterFrame{PrinterFrame::JobChunk{"j1", 5, "", true}});
  EXPECT_TRUE(std::holds_alternative<PrinterFrame::JobError>(reply()->value));
  send(PrinterFrame{
      PrinterFrame::JobRequest{"extra", "Office", "application/pdf", std::nullopt, "", {}}});
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{"extra"}}));
}

TEST_F(PrintingTask, AJobWhoseChunksStopIsDroppedAndItsPlaceFreed) {
  // A 300 ms stall limit keeps the test short.
  stall_limit_ = 300ms;
  start();
  // Every held place taken by jobs that never finish.
  for (std::size_t i = 0; i < kMaxHeldPrintJobs; ++i) {
    const std::string id = "hoard-" + std::to_string(i);
    send(PrinterFrame{
        PrinterFrame::JobRequest{id, "Office", "application/pdf", std::nullopt, "", {}}});
    send(PrinterFrame{PrinterFrame::JobChunk{id, 0, core::util::base64_encode("%PDF"), false}});
  }
  // With nothing else arriving, each is given up once its limit has passed.
  std::vector<std::string> accepted;
  std::vector<std::string> dropped;
  // Each of the 8 jobs yields one JobAccepted and later one JobError, 16 replies in all, possibly
  // interleaved. Each error must name a job already accepted.
  for (std::size_t i = 0; i < 2 * kMaxHeldPrintJobs; ++i) {
    const auto frame = reply(3s);
    ASSERT_TRUE(frame.has_value()) << dropped.size() << " of " << kMaxHeldPrintJobs << " dropped";
    if (const auto* ok = std::get_if<PrinterFrame::JobAccepted>(&frame->value)) {
      accepted.push_back(ok->job_id);
      continue;
    }
    const auto* error = std::get_if<PrinterFrame::JobError>(&frame->value);
    ASSERT_NE(error, nullptr);
    // The message gives the limit in milliseconds.
    EXPECT_EQ(error->message, "print job stalled: no chunk for 300 ms");
    EXPECT_NE(std::find(accepted.begin(), accepted.end(), error->job_id), accepted.end())
        << error->job_id << " dropped before it was accepted";
    dropped.push_back(error->job_id);
  }
  std::sort(dropped.begin(), dropped.end());
  // Accepts arrive in send order, hoard-0 to hoard-7, which is already sorted. After sorting,
  // `dropped` must match it: every job dropped once.
  EXPECT_EQ(dropped, accepted);
  const auto warned = logs_.with_message("print job dropped (chunks stopped)");
  ASSERT_EQ(warned.size(), kMaxHeldPrintJobs);
  EXPECT_EQ(*warned[0].field("limit_ms"), "300");

  // Printing works again.
  send_job("after", {"%PDF-1.7"});
  EXPECT_EQ(offered(1).size(), 1u);
}

TEST_F(PrintingTask, TimeSpentOnItsOwnWorkNeverStallsAJobWhoseChunksAreWaiting) {
  // Building the printer list for one finished job takes longer than the stall limit, while
  // the other job's last chunk already waits in the queue.
  stall_limit_ = 500ms;
  // Building the dialog list takes 1500 ms, three times the 500 ms limit. Job a's final chunk
  // already waits in the queue during that time.
  dialog_list_delay_ = 1500ms;
  start();
  send(PrinterFrame{PrinterFrame::JobRequest{"a", "Office", "application/pdf", 1, "A", {}}});
  send(PrinterFrame{PrinterFrame::JobChunk{"a", 0, core::util::base64_encode("%PDF-a "), false}});
  send(PrinterFrame{PrinterFrame::JobRequest{"b", "Office", "application/pdf", 1, "B", {}}});
  send(PrinterFrame{PrinterFrame::JobChunk{"b", 0, core::util::base64_encode("%PDF-b"), true}});
  send(PrinterFrame{PrinterFrame::JobChunk{"a", 1, core::util::base64_encode("end"), true}});

  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{"a"}}));
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobAccepted{"b"}}));
  const auto requests = offered(2);
  ASSERT_EQ(requests.size(), 2u);
  // b is offered first because its final chunk arrived first. a finishes only after b's slow
  // listing.
  EXPECT_EQ(requests[0].job_id, "b");
  EXPECT_EQ(requests[1].job_id, "a");
  // a is not dropped: time the task spent on b's listing does not count as a's waiting.
  EXPECT_FALSE(reply(200ms).has_value()) << "no JobError";
  EXPECT_TRUE(logs_.with_message("print job dropped (chunks stopped)").empty());

  decide(PrintDecision{PrintDecision::Print{"a", "Office", "A", "", 1, false}});
  // 10 bytes: "%PDF-a " (7) + "end" (3).
  EXPECT_EQ(reply(), (PrinterFrame{PrinterFrame::JobDone{"a", std::nullopt, 10}}));
  ASSERT_EQ(submitted().size(), 1u);
  EXPECT_EQ(submitted()[0].document, "%PDF-a end");
}

TEST_F(PrintingTask, EndsWhenEitherInputEnds) {
  start();
  // Closing only the decision queue is enough to end the task.
  decisions_tx_.reset();
  EXPECT_EQ(done_.wait_for(5s), std::future_status::ready);
  // Once it returns, the task has dropped its frames receiver, so the test's sender reports the
  // queue as closed.
  EXPECT_TRUE(frames_tx_->is_closed()) << "the task let go of its inbound queue";
}

TEST_F(PrintingTask, EndsWhenTheOutboundQueueIsGoneBeforeTheAnnounce) {
  core::wire::PrinterDescriptor office{"Office", "Office", "Office",
                                       false,    false,    {"application/pdf"}};
  uplink_gone_ = true;
  // The replies queue has no reader, so the task cannot send its announce and ends, logging why.
  start(Announce(std::vector<core::wire::PrinterDescriptor>{office}));
  EXPECT_EQ(done_.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(logs_.with_message("printer outbound closed before announce").size(), 1u);
}

TEST(LocalPrintingSwitch, FollowsTheEnvironmentSwitchRule) {
  const struct {
    const char* value;
    bool disabled;
  } cases[] = {{" TRUE ", true}, {"yes", true}, {"1", true},
               {"2", false},     {"", false},   {"y", false}};
  for (const auto& c : cases) {
    ::setenv("HOLLESMIRN_DISABLE_LOCAL_PRINTING", c.value, 1);
    EXPECT_EQ(local_printing_disabled(), c.disabled) << '"' << c.value << '"';
  }
  ::unsetenv("HOLLESMIRN_DISABLE_LOCAL_PRINTING");
  EXPECT_FALSE(local_printing_disabled());
}

}  // namespace
}  // namespace hollesmirn::native
