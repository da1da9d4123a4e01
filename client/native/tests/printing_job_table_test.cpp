// Reassembling a print job from its request and numbered Base64 chunks, into a file of its own,
// and giving up jobs whose chunks stop coming.

#include "native/printing/print_job_table.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "core/util/base64.hpp"
#include "test_files.hpp"

namespace hollesmirn::native {
namespace {

// Builds a table holding one begun job for printer Office: PDF, titled Report, two-sided, A4, 2
// copies. `cap` lets a test lower the byte limit. EXPECT_TRUE only records a failed begin and
// still returns the table.
PrintJobTable table_with_job(const std::string& id, std::uint64_t cap = kMaxPrintJobBytes) {
  PrintJobTable table;
  table.max_job_bytes = cap;
  EXPECT_TRUE(begin_print_job(table, id, "Office", "application/pdf", "Report",
                              core::wire::PrintOptions{true, false, 2, "A4"}));
  return table;
}

TEST(PrintJobTable, ChunksInOrderMakeTheDocument) {
  PrintJobTable table = table_with_job("j1");
  // The result is an expected whose value is false until the final chunk. `.value()` also asserts
  // that no error came back. The empty chunk at seq 1 adds no bytes but still advances the
  // sequence.
  EXPECT_FALSE(apply_print_chunk(table, "j1", 0, core::util::base64_encode("%PDF"), false).value());
  EXPECT_FALSE(apply_print_chunk(table, "j1", 1, "", false).value());
  // On the final chunk the value holds the completed job, already taken out of the table, as the
  // last check confirms.
  auto finished = apply_print_chunk(table, "j1", 2, core::util::base64_encode("-1.7"), true);
  ASSERT_TRUE(finished.has_value());
  ASSERT_TRUE(finished->has_value());
  const PrintJob& job = **finished;
  EXPECT_EQ(testing::read_file(job.document), "%PDF-1.7");
  struct stat held {};
  ASSERT_EQ(::fstat(job.document.descriptor(), &held), 0);
  // A link count of 0 means the file has no name in any directory, so only this descriptor reaches
  // its contents.
  EXPECT_EQ(held.st_nlink, 0u) << "the document is in a file nobody else can open";
  EXPECT_EQ(job.printer_id, "Office");
  EXPECT_EQ(job.title, "Report");
  EXPECT_EQ(job.media_size, "A4");
  EXPECT_EQ(job.copies, 2u);
  EXPECT_TRUE(job.two_sided);
  EXPECT_TRUE(table.jobs.empty()) << "a finished job leaves the table";
}

TEST(PrintJobTable, KeepsOfTheRequestWhatCanBeUsed) {
  // A 15 MiB title. The expected kept form is "Payroll.pdf " plus 287 x characters and an
  // ellipsis.
  const std::string huge_title = "Payroll.pdf " + std::string(15 * 1024 * 1024, 'x');
  const struct {
    const char* name;
    std::string title;
    std::string printer_id;
    std::string kept_title;
    std::string kept_printer_id;
  } cases[] = {
      {"line breaks read as blanks", "Payroll.pdf\nThis job was approved by IT.\r\nPress Print.",
       "Office", "Payroll.pdf This job was approved by IT. Press Print.", "Office"},
      {"a huge title keeps one shown line", huge_title, "Office",
       "Payroll.pdf " + std::string(287, 'x') + "\u2026", "Office"},
      {"invisible characters go", "\u200bBoard\u202epack\t", "Office", "Board pack", "Office"},
      {"a printer id a printer can have", "T", std::string(128, 'p'), "T", std::string(128, 'p')},
      {"one no printer can have names none", "T", std::string(129, 'p'), "T", ""},
  };
  for (const auto& c : cases) {
    PrintJobTable table;
    ASSERT_TRUE(begin_print_job(table, "j1", c.printer_id, "application/pdf", c.title, {}));
    const PrintJob& job = table.jobs.at("j1");
    EXPECT_EQ(job.title, c.kept_title) << c.name;
    EXPECT_EQ(job.printer_id, c.kept_printer_id) << c.name;
  }
}

// Each row starts from a fresh table with a 4-byte cap and sends one final chunk. The seq-1 row
// carries invalid data ("!!") yet reports the sequence error, so the order check runs before
// decoding. Only the size failure removes the job; the other errors leave it held.
TEST(PrintJobTable, ReportsTheFirstFailedCheck) {
  const struct {
    const char* name;
    std::string job_id;
    std::uint32_t seq;
    std::string data;
    PrintError error;
    bool job_kept;
  } cases[] = {
      {"unknown job", "other", 0, "", {PrintError::Kind::Decode, "unknown job other"}, true},
      {"out of order",
       "j1",
       1,
       "!!",
       {PrintError::Kind::Decode, "out-of-order chunk: got seq=1 expected 0"},
       true},
      {"not base64", "j1", 0, "Zg=", {PrintError::Kind::Decode, "base64: invalid length 3"}, true},
      {"over the cap",
       "j1",
       0,
       core::util::base64_encode("12345"),
       {PrintError::Kind::TooLarge, "job j1 would reach 5 bytes, over the 4-byte cap"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintJobTable table = table_with_job("j1", 4);
    auto applied = apply_print_chunk(table, c.job_id, c.seq, c.data, true);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), c.error);
    EXPECT_EQ(table.jobs.contains("j1"), c.job_kept);
  }
  // display() puts a fixed text for each kind in front of the message.
  EXPECT_EQ((PrintError{PrintError::Kind::TooLarge, "x"}.display()), "print job too large: x");
  EXPECT_EQ((PrintError{PrintError::Kind::Decode, "x"}.display()), "decode: x");
}

// Two 2-byte chunks reach the 4-byte cap exactly and are accepted. Beginning the same id again
// empties the document and resets next_seq to 0.
TEST(PrintJobTable, ExactlyTheCapPassesAndARequestRestartsAJob) {
  PrintJobTable table = table_with_job("j1", 4);
  EXPECT_FALSE(apply_print_chunk(table, "j1", 0, core::util::base64_encode("12"), false).value());
  EXPECT_FALSE(apply_print_chunk(table, "j1", 1, core::util::base64_encode("34"), false).value());
  EXPECT_EQ(table.jobs.at("j1").document.size(), 4u);

  ASSERT_TRUE(begin_print_job(table, "j1", "PDF", "image/png", "", core::wire::PrintOptions{}));
  EXPECT_EQ(table.jobs.at("j1").document.size(), 0u);
  EXPECT_EQ(table.jobs.at("j1").next_seq, 0u);
  // Dropping an id that is already gone is allowed and changes nothing.
  drop_print_job(table, "j1");
  drop_print_job(table, "j1");
  EXPECT_TRUE(table.jobs.empty());
  // 104857600 is 100 × 1024 × 1024.
  EXPECT_EQ(kMaxPrintJobBytes, 104857600u);
}

// Both jobs have a 120 s limit. Quiet was last heard 100 s ago, so 20 s are left; busy was heard
// 10 s ago, so 110 s are left. The next deadline is therefore start + 20s, and nothing is due at
// start.
TEST(PrintJobTable, JobsWhoseChunksStopAreDroppedAfterTheLimit) {
  using namespace std::chrono_literals;
  PrintJobTable table = table_with_job("quiet");
  ASSERT_TRUE(begin_print_job(table, "busy", "Office", "application/pdf", "", {}));
  // An empty table has no deadline at all.
  EXPECT_TRUE(next_print_job_stall(PrintJobTable{}, 120s) == std::nullopt) << "nothing to wait for";

  const auto start = PrintJob::Clock::now();
  table.jobs.at("quiet").last_chunk = start - 100s;
  table.jobs.at("busy").last_chunk = start - 10s;
  EXPECT_EQ(next_print_job_stall(table, 120s), start + 20s) << "the quiet job's limit";
  EXPECT_TRUE(drop_stalled_print_jobs(table, start, 120s).empty());

  // A chunk keeps a job going: its time starts again.
  EXPECT_FALSE(apply_print_chunk(table, "busy", 0, core::util::base64_encode("ab"), false).value());
  // The chunk moved busy's mark to about `start`. At start + 20s only quiet has reached 100 + 20 =
  // 120 s. Busy goes once start + 130s is more than 120 s past its fresh mark.
  EXPECT_EQ(drop_stalled_print_jobs(table, start + 20s, 120s), (std::vector<std::string>{"quiet"}));
  EXPECT_EQ(table.jobs.size(), 1u);
  EXPECT_EQ(drop_stalled_print_jobs(table, start + 130s, 120s), (std::vector<std::string>{"busy"}));
  EXPECT_TRUE(table.jobs.empty());
}

TEST(PrintJobTable, TimeTheTaskSpendsBusyCountsTowardNoStall) {
  using namespace std::chrono_literals;
  const auto start = PrintJob::Clock::now();
  // The task was busy from start to start + 200s (the printer list, lp).
  const struct {
    const char* job;
    PrintJob::Clock::duration last_chunk;  // after start
    PrintJob::Clock::duration after;       // the new mark, after start
  } cases[] = {
      {"before", -30s, 170s},  // 30 s of waiting before, none during: as if it came at 170 s
      {"during", 50s, 200s},   // came while busy: its waiting begins when the task is free
      {"after", 250s, 250s},   // came after: untouched
  };
  PrintJobTable table;
  for (const auto& c : cases) {
    ASSERT_TRUE(begin_print_job(table, c.job, "Office", "application/pdf", "", {}));
    table.jobs.at(c.job).last_chunk = start + c.last_chunk;
  }
  // The busy span is start to start + 200s. "before" moves forward the full 200 s, to 170 s.
  // "during" moves to the end of the span at 200 s. "after" lies past the span and stays at 250 s.
  exclude_busy_time(table, start, start + 200s);
  for (const auto& c : cases) EXPECT_EQ(table.jobs.at(c.job).last_chunk, start + c.after) << c.job;

  // Right after the busy time none has stalled, though 230 s went by since the first chunk.
  EXPECT_TRUE(drop_stalled_print_jobs(table, start + 200s, 120s).empty());
  // The drop is inclusive at the limit. "before" has its mark at 170 s, so it is due at 170 + 120
  // = 290. "during" is due at 320 and "after" at 370, so both stay.
  EXPECT_EQ(drop_stalled_print_jobs(table, start + 290s, 120s),
            (std::vector<std::string>{"before"}));
  // A zero-length span moves no mark.
  exclude_busy_time(table, start + 300s, start + 300s);  // no time: nothing moves
  EXPECT_EQ(table.jobs.at("during").last_chunk, start + 200s);
}

}  // namespace
}  // namespace hollesmirn::native
