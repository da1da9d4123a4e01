// Local printing against a real, private CUPS daemon: cupsd runs as this test's own process
// with its own configuration folder and a local socket, its queues print through a capture
// backend that writes each job to a file, and the client's lpstat/lpoptions/lp calls reach it
// through CUPS_SERVER.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/process.hpp"
#include "core/platform/runtime.hpp"
#include "core/util/base64.hpp"
#include "native/printing/cups_backend.hpp"
#include "native/printing/local_printing_task.hpp"
#include "support/scratch_folder.hpp"
#include "support/tree_paths.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::wire::PrinterFrame;

// The mode is set explicitly after writing, so the permissions do not depend on the umask. The
// capture backend needs 0755 to be run by cupsd.
void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

using testing::read_file;
using testing::spooled;

// Every call is capped at 20 seconds. If the process cannot be run, the test is marked failed and
// an empty result is returned, so callers see empty output and exit status instead of crashing.
core::platform::ProcessResult run(std::vector<std::string> arguments) {
  core::platform::ProcessSpec command;
  command.arguments = std::move(arguments);
  core::platform::RunOptions options;
  options.time_limit = 20s;
  auto result = core::platform::run_process(command, options);
  EXPECT_TRUE(result.has_value());
  return result ? std::move(*result) : core::platform::ProcessResult{};
}

class CupsDaemon {
 public:
  CupsDaemon() {
    // When cupsd runs as root its backends run as the "lp" user, which must reach these.
    fs::permissions(root_, fs::perms(0755));
    for (const char* folder :
         {"conf", "cache", "state", "spool", "tmp", "log", "bin/backend", "home"}) {
      fs::create_directories(root_ / folder);
    }
    // The captures folder is 0777 so that the backend can write there even when running as the
    // "lp" user.
    fs::create_directories(captures());
    fs::permissions(captures(), fs::perms(0777));
    // Only the helper folders that exist on this system are linked into ServerBin. The backend
    // folder stays private and holds just the capture backend.
    for (const char* folder : {"filter", "cgi-bin", "daemon", "driver", "notifier", "monitor"}) {
      if (fs::exists(fs::path("/usr/lib/cups") / folder)) {
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / folder, root_ / "bin" / folder);
      }
    }
    // Each queue's device URI is "capture:" plus the captures folder, so this script receives
    // every job.
    write_file(root_ / "bin/backend/capture",
               read_file(test_support::source_dir() / "tests/fixtures/cups_capture_backend.sh"),
               fs::perms(0755));
    // The daemon listens only on the socket in root_. The Location and Policy blocks contain no
    // deny rules, so lpadmin, lpoptions and lp can act without credentials.
    write_file(
        root_ / "conf/cupsd.conf",
        "Listen " + socket().string() +
            "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    const auto at = [this](const char* folder) { return (root_ / folder).string(); };
    // Every folder and log the daemon writes lives under root_, and only DataDir points at the
    // system's shared CUPS data.
    write_file(root_ / "conf/cups-files.conf",
               "ServerRoot " + at("conf") + "\nRequestRoot " + at("spool") + "\nTempDir " +
                   at("tmp") + "\nCacheDir " + at("cache") + "\nStateDir " + at("state") +
                   "\nServerBin " + at("bin") + "\nDataDir /usr/share/cups\nAccessLog " +
                   at("log") + "/access_log\nErrorLog " + at("log") + "/error_log\nPageLog " +
                   at("log") + "/page_log\nPrintcap " + at("state") +
                   "/printcap\nSandboxing Relaxed\n");

    core::platform::ProcessSpec command;
    // -f keeps cupsd in the foreground so the ChildProcess owns it and can kill it. -c and -s name
    // the two configuration files written above.
    command.arguments = {"/usr/sbin/cupsd",          "-f", "-c",
                         at("conf") + "/cupsd.conf", "-s", at("conf") + "/cups-files.conf"};
    command.standard_output = core::platform::OutputMode::Discard;
    // Standard output is discarded, while standard error goes to the test's own output so that
    // startup failures stay visible.
    command.standard_error = core::platform::OutputMode::Inherit;
    auto started = core::platform::ChildProcess::spawn(command, core::platform::InputMode::Null);
    // If spawning fails, daemon_ stays empty. running() then returns false and each test skips.
    if (!started) return;
    daemon_.emplace(std::move(*started));

    // The client tools find this daemon, and keep their per-user options, here only.
    ::setenv("CUPS_SERVER", socket().c_str(), 1);
    ::setenv("HOME", at("home").c_str(), 1);
    // lpstat is polled every 50 ms for up to 15 seconds. If the deadline passes or the daemon
    // exits first, daemon_ is reset so running() reports the failure.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // lpstat -r exits with 0 either way; only its text tells.
    while (run({"lpstat", "-r"}).standard_output != "scheduler is running\n") {
      if (std::chrono::steady_clock::now() > deadline || daemon_->try_wait()) {
        daemon_.reset();
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  ~CupsDaemon() {
    daemon_.reset();  // killed and reaped
  }

  [[nodiscard]] bool running() const { return daemon_.has_value(); }
  [[nodiscard]] fs::path socket() const { return root_ / "cups.sock"; }
  [[nodiscard]] fs::path captures() const { return root_ / "captures"; }
  [[nodiscard]] fs::path error_log() const { return root_ / "log/error_log"; }

  // -E enables the queue and accepts jobs, and -m raw passes documents through without filtering.
  // Extra arguments such as -D set the description.
  void add_queue(const std::string& name, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {
        "lpadmin", "-p", name, "-E", "-v", "capture:" + captures().string(), "-m", "raw"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto added = run(arguments);
    ASSERT_TRUE(added.success()) << added.standard_error;
  }

  // The `index`-th job captured for `printer` (in job order): its document and arguments.
  std::optional<std::pair<std::string, std::vector<std::string>>> captured(
      const std::string& printer, std::size_t index) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<std::pair<int, fs::path>> jobs;
      for (const auto& entry : fs::directory_iterator(captures())) {
        const std::string file = entry.path().filename().string();
        // The prefix includes the dash, so a queue whose name only begins with another queue's
        // name is not counted.
        if (file.starts_with(printer + "-") && file.ends_with(".data")) {
          // stoi reads the digits after the dash and stops at ".data", so "Office-12.data" gives
          // 12.
          jobs.emplace_back(std::stoi(file.substr(printer.size() + 1)), entry.path());
        }
      }
      // Jobs are sorted by number, not by file name, so job 10 comes after job 9.
      std::sort(jobs.begin(), jobs.end());
      if (jobs.size() > index) {
        fs::path args = jobs[index].second;
        args.replace_extension(".args");
        std::vector<std::string> lines;
        std::istringstream in(read_file(args));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return std::make_pair(read_file(jobs[index].second), lines);
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

 private:
  // Short: the socket path must fit sun_path.
  test_support::ScratchFolder scratch_{"cups"};
  // scratch_ is declared first, so root_ refers to an already created folder.
  const fs::path& root_ = scratch_.path();
  // This is empty while no daemon is running.
  std::optional<core::platform::ChildProcess> daemon_;
};

// A document no text conversion would leave alone: every byte value, and more than a pipe holds.
std::string binary_document() {
  std::string document = "%PDF-1.4\n";
  // Because 7 is odd, each run of 256 bytes holds every byte value once; for example, i = 37 gives
  // 259 % 256 = 3. The whole document is 300 KiB.
  for (int i = 0; i < 300 * 1024; ++i) document += static_cast<char>(i * 7 % 256);
  return document;
}

class RealCups : public ::testing::Test {
 protected:
  // One daemon serves the whole suite. It has two queues, Office and Archive, with Office set as
  // the server default.
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists("/usr/sbin/cupsd")) << "scripts/install-deps installs cups-daemon";
    // The daemon is deleted in TearDownTestSuite, which kills and reaps it.
    daemon_ = new CupsDaemon();
    ASSERT_TRUE(daemon_->running()) << "cupsd did not start; see its error_log";
    daemon_->add_queue("Office", {"-D", "Front desk laser"});
    daemon_->add_queue("Archive");
    ASSERT_TRUE(run({"lpadmin", "-d", "Office"}).success());
    // Per-user defaults, as a desktop's printer settings would leave them.
    ASSERT_TRUE(
        run({"lpoptions", "-p", "Office", "-o", "Duplex=DuplexNoTumble", "-o", "ColorModel=RGB",
             "-o", "document-format-supported=application/pdf,image/png,text/plain"})
            .success());
  }
  static void TearDownTestSuite() {
    delete daemon_;
    daemon_ = nullptr;
  }
  void SetUp() override {
    // If setup failed, each test is skipped rather than run against no daemon.
    if (daemon_ == nullptr || !daemon_->running()) GTEST_SKIP() << "no CUPS daemon";
  }

  static CupsDaemon* daemon_;
};
CupsDaemon* RealCups::daemon_ = nullptr;

// The announce lists the queues by name, so Archive comes first. Of the three formats set through
// lpoptions, only application/pdf and image/png appear for Office; text/plain is left out.
TEST_F(RealCups, AnnounceListDescribesEveryQueue) {
  auto runtime = core::platform::Runtime::create(1, 2).value();
  PrinterDescriptions known;
  auto printers =
      asio::co_spawn(runtime->executor(), discover_printers(runtime->blocking_pool(), known),
                     asio::use_future)
          .get();
  // The runtime is stopped once the future has its value, before the checks run.
  runtime->stop();
  ASSERT_TRUE(printers.has_value()) << printers.error().display();
  const std::vector<core::wire::PrinterDescriptor> expected = {
      {"Archive", "Archive", "Local Raw Printer", false, false, {"application/pdf"}},
      {"Office",
       "Front desk laser",
       "Local Raw Printer",
       true,
       true,
       {"application/pdf", "image/png"}},
  };
  EXPECT_EQ(*printers, expected);
}

// Unlike the announce above, the dialog's list puts the default queue, Office, first.
TEST_F(RealCups, DialogListPutsTheDefaultFirst) {
  const std::vector<LocalPrinter> expected = {
      {"Office", "Front desk laser", "Local Raw Printer", true, true, true},
      {"Archive", "Archive", "Local Raw Printer", false, false, false},
  };
  PrinterDescriptions known;
  EXPECT_EQ(discover_cups_printers(known), expected);
}

// In the captured arguments, index 2 is the title, 3 the copies and 4 the options. Two-sided in
// the job maps to sides=two-sided-long-edge, and the paper maps to media=A4.
TEST_F(RealCups, SubmissionDeliversTheDocumentByteForByte) {
  const std::string document = binary_document();
  ASSERT_TRUE(
      submit_job_via_lp(LpJob{"Archive", "Quarterly report", "A4", 3, true}, spooled(document))
          .has_value());
  const auto job = daemon_->captured("Archive", 0);
  ASSERT_TRUE(job.has_value()) << read_file(daemon_->error_log());
  // EXPECT_TRUE on the comparison keeps a mismatch from printing 300 KiB; only the captured size
  // is reported.
  EXPECT_TRUE(job->first == document) << "captured " << job->first.size() << " bytes";
  const std::vector<std::string>& args = job->second;
  ASSERT_GE(args.size(), 5u);
  EXPECT_EQ(args[2], "Quarterly report");
  EXPECT_EQ(args[3], "3");
  EXPECT_NE(args[4].find("sides=two-sided-long-edge"), std::string::npos) << args[4];
  EXPECT_NE(args[4].find("media=A4"), std::string::npos) << args[4];
}

TEST_F(RealCups, AHugeTitleIsPrintedUnderWhatCupsKeepsOfIt) {
  // 128 KiB as one argument is more than the kernel lets a program start with.
  const std::string title(128 * 1024, 't');
  auto submitted = submit_job_via_lp(LpJob{"Archive", title, "", 1, false}, spooled("hello"));
  ASSERT_TRUE(submitted.has_value()) << submitted.error().display();
  const auto job = daemon_->captured("Archive", 0);
  ASSERT_TRUE(job.has_value()) << read_file(daemon_->error_log());
  EXPECT_EQ(job->first, "hello");
  ASSERT_GE(job->second.size(), 3u);
  // The job still succeeds, and the backend sees the title cut to text::kMaxNameBytes bytes.
  EXPECT_EQ(job->second[2], std::string(text::kMaxNameBytes, 't'));
}

TEST_F(RealCups, AMissingDestinationIsThePrintersError) {
  auto submitted = submit_job_via_lp(LpJob{"Nowhere", "", "", 1, false}, spooled("hello"));
  ASSERT_FALSE(submitted.has_value());
  // A queue that does not exist is reported as PrinterFailed, with lp's own message after "printer
  // error: ".
  EXPECT_EQ(submitted.error().kind, LocalPrintError::Kind::PrinterFailed);
  // lp names itself by the path it was started as, and its line break is gone.
  EXPECT_EQ(submitted.error().display(), "printer error: " + find_executable("lp")->string() +
                                             ": Error - The printer or class does not exist.");
}

// The printing task end to end: the announce, a job in chunks, the user's choice, the
// document in the capture file and JobDone for the workspace.
TEST_F(RealCups, ThePrintingTaskPrintsAJobTheUserAccepted) {
  auto runtime = core::platform::Runtime::create(1, 2).value();
  // Both bounded queues carry PrinterFrame values: frames_* carries what the workspace sends to
  // the task, and replies_* carries what the task sends back.
  auto [frames_tx, frames_rx] = core::session::PrinterQueue::bounded(32);
  auto [replies_tx, replies_rx] = core::session::PrinterQueue::bounded(32);
  // The test plays the dialog: it reads the offered request from pending and answers through
  // decisions_tx.
  auto [decisions_tx, decisions_rx] = PrintDecisionQueue::unbounded();
  auto pending = std::make_shared<PendingPrintRequests>();
  auto done =
      asio::co_spawn(runtime->executor(),
                     local_printing_task(std::move(frames_rx), std::move(replies_tx),
                                         std::move(decisions_rx), pending, runtime->blocking_pool(),
                                         cups_print_service(runtime->blocking_pool())),
                     asio::use_future);
  // The task's first reply is the announce of both queues.
  const auto announce = replies_rx.receive_blocking(20s);
  ASSERT_TRUE(announce.has_value());
  const auto* printers = std::get_if<PrinterFrame::Announce>(&announce->value);
  ASSERT_NE(printers, nullptr);
  ASSERT_EQ(printers->printers.size(), 2u);

  const std::string document = binary_document();
  // The document goes as two base64 chunks, numbered 0 and 1, with only the second marked as the
  // last.
  const std::string half_one = document.substr(0, 100000);
  const std::string half_two = document.substr(100000);
  ASSERT_TRUE(frames_tx
                  .send_blocking(PrinterFrame{PrinterFrame::JobRequest{"w-7",
                                                                       "Office",
                                                                       "application/pdf",
                                                                       document.size(),
                                                                       "Board pack",
                                                                       {false, false, 0, "A4"}}})
                  .has_value());
  ASSERT_TRUE(frames_tx
                  .send_blocking(PrinterFrame{
                      PrinterFrame::JobChunk{"w-7", 0, core::util::base64_encode(half_one), false}})
                  .has_value());
  ASSERT_TRUE(frames_tx
                  .send_blocking(PrinterFrame{
                      PrinterFrame::JobChunk{"w-7", 1, core::util::base64_encode(half_two), true}})
                  .has_value());
  // JobAccepted arrives once the final chunk has been received.
  EXPECT_EQ(replies_rx.receive_blocking(20s).value(),
            (PrinterFrame{PrinterFrame::JobAccepted{"w-7"}}));

  std::optional<PendingPrintRequest> offered;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The request appears in pending only once the task gets to it. A copy is taken under the lock,
  // and the list is polled every 20 ms for up to 20 seconds.
  while (!offered && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(pending->mutex);
      if (!pending->requests.empty()) offered = pending->requests.front();
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(offered.has_value());
  ASSERT_EQ(offered->printers.size(), 2u);
  // The offer preselects the printer the job named, and its paper comes from the job's "A4".
  EXPECT_EQ(offered->printers[offered->selected_printer].name, "Office");
  EXPECT_EQ(offered->paper, PaperChoice::A4);

  ASSERT_TRUE(decisions_tx
                  .try_send(PrintDecision{
                      PrintDecision::Print{"w-7", "Office", "Board pack", "A4", 1, false}})
                  .has_value());
  // JobDone reports no error and the full document size.
  EXPECT_EQ(replies_rx.receive_blocking(30s).value(),
            (PrinterFrame{PrinterFrame::JobDone{"w-7", std::nullopt, document.size()}}));
  const auto job = daemon_->captured("Office", 0);
  ASSERT_TRUE(job.has_value()) << read_file(daemon_->error_log());
  EXPECT_TRUE(job->first == document);
  EXPECT_EQ(job->second.at(2), "Board pack");

  // Closing the decisions channel lets the task finish. The future must be ready within 10
  // seconds.
  decisions_tx.close();
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  runtime->stop();
}

}  // namespace
}  // namespace hollesmirn::native
