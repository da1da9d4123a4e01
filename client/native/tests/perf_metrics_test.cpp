// The "perf metrics" report: its rates, its fields in order and its 10-second pacing.

#include "native/diagnostics/perf_metrics.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/log/log_sink.hpp"
#include "core/rfb/rfb_session.hpp"

namespace hollesmirn::native {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The largest counter value, used to check that rates and report times saturate instead of
// wrapping.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Sets the five byte counters in argument order; the frame counters keep their defaults.
core::session::TrafficTotals totals(std::uint64_t rfb_out, std::uint64_t rfb_in,
                                    std::uint64_t audio, std::uint64_t up, std::uint64_t down) {
  core::session::TrafficTotals t;
  t.rfb_out_bytes = rfb_out;
  t.rfb_in_bytes = rfb_in;
  t.audio_bytes = audio;
  t.file_up_bytes = up;
  t.file_down_bytes = down;
  return t;
}

// Rates are bytes over the elapsed time. For example, rfb_out 2000 over 2 s gives 1000, and
// file_down 1 over 2 s truncates to 0. A zero or negative elapsed time counts as 1 ms, so 1 byte
// gives 1000. A counter that went below its earlier value gives 0, not a wrapped difference.
TEST(PerfRates, BytesPerSecondOverTheElapsedTimeAndZeroForCountersGoingBack) {
  // Starts 100 s after the clock's epoch, so the -5 s case does not fall before it.
  const Clock::time_point t0 = Clock::time_point{} + 100s;
  const struct {
    const char* name;
    Clock::duration elapsed;
    core::session::TrafficTotals before;
    core::session::TrafficTotals after;
    PerfRates want;
  } cases[] = {
      {"two seconds", 2s, totals(0, 100, 0, 10, 0), totals(2000, 4100, 6, 10, 1),
       PerfRates{1000, 2000, 3, 0, 0}},
      {"new session: fresh counters below the old totals", 10s, totals(5000, 5000, 5000, 500, 500),
       totals(10, 20, 30, 40, 50), PerfRates{0, 0, 0, 0, 0}},
      {"same instant counts as 1 ms", 0s, totals(0, 0, 0, 0, 0), totals(1, 2, 3, 4, 5),
       PerfRates{1000, 2000, 3000, 4000, 5000}},
      {"clock going backwards counts as 1 ms", -5s, totals(0, 0, 0, 0, 0), totals(1, 0, 0, 0, 0),
       PerfRates{1000, 0, 0, 0, 0}},
      {"a rate above the range saturates", 0s, totals(0, 0, 0, 0, 0), totals(kMax, 0, 0, 0, 0),
       PerfRates{kMax, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compute_perf_rates(t0 + c.elapsed, c.after, TrafficSample{t0, c.before}), c.want);
  }
}

TEST(PerfMetrics, FirstReportHasNoRatesAndPumpValuesFollowTheFrameCount) {
  // The 4 given here is what the report shows as rfb_inflight_cap.
  core::rfb::RfbPumpStats stats(4);
  const Clock::time_point now = stats.start + 1s;
  stats.last_update_us = 400'000;
  stats.interval_us = 20'000;
  stats.apply_us = 7;
  stats.in_flight = 3;
  core::session::TrafficTotals t = totals(100, 200, 0, 0, 0);
  t.rfb_out_frames = 11;
  t.rfb_in_frames = 12;
  t.audio_frames = 13;

  // No update yet: no age, no interval, no rate.
  PerfMetrics m = compute_perf_metrics(read_pump(stats, now), now, t, std::nullopt, 0.5f, 2);
  EXPECT_EQ(m.frames, 0u);
  EXPECT_EQ(m.frame_age_us, 0u);
  EXPECT_EQ(m.interval_us, 0u);
  EXPECT_EQ(m.fps, 0.0);
  EXPECT_EQ(m.rates, PerfRates{});
  // The UI CPU time is given in seconds: 0.5 gives 500000 µs.
  EXPECT_EQ(m.ui_cpu_us, 500'000u);
  EXPECT_EQ(m.session_drops, 2u);
  EXPECT_EQ(m.rfb_inflight_cap, 4u);
  EXPECT_EQ(m.rfb_in_flight, 3u);
  EXPECT_EQ(m.mux_local_to_mux_frames, 11u);
  EXPECT_EQ(m.mux_to_local_frames, 12u);
  EXPECT_EQ(m.audio_frames, 13u);

  // After the first update the age is known, the interval only after the second.
  stats.frames = 1;
  m = compute_perf_metrics(read_pump(stats, now), now, t, std::nullopt, std::nullopt, 0);
  // The age is the time since stats.start minus the last update stamp: 1000000 − 400000 = 600000
  // µs.
  EXPECT_EQ(m.frame_age_us, 600'000u);
  EXPECT_EQ(m.interval_us, 0u);
  EXPECT_EQ(m.fps, 0.0);
  EXPECT_EQ(m.ui_cpu_us, 0u) << "the runner reported no CPU time";
  stats.frames = 2;
  stats.shown_frames = 230;
  const TrafficSample previous{now - 4s, totals(0, 0, 0, 0, 0), 30};
  // fps counts the frames shown since the previous sample: 230 − 30 = 200 over 4 s gives 50. The
  // rates come from the traffic: rfb_out 100 over 4 s gives vnc_in_bps 25, and rfb_in 200 gives
  // vnc_out_bps 50.
  m = compute_perf_metrics(read_pump(stats, now), now, t, previous, -1.0f, 0);
  EXPECT_EQ(m.interval_us, 20'000u);
  EXPECT_DOUBLE_EQ(m.fps, 50.0) << "200 frames shown in 4 s";
  EXPECT_EQ(m.rates.vnc_in_bps, 25u);
  EXPECT_EQ(m.rates.vnc_out_bps, 50u);
  EXPECT_EQ(m.ui_cpu_us, 0u) << "negative CPU time";

  // A frozen desktop: nothing shown since the previous report, whatever the last interval.
  m = compute_perf_metrics(read_pump(stats, now), now, t, TrafficSample{now - 10s, t, 230},
                           std::nullopt, 0);
  EXPECT_EQ(m.fps, 0.0);
  EXPECT_EQ(m.interval_us, 20'000u);

  // An update stamped after now (clock skew between threads) gives age 0, not a wrap.
  stats.last_update_us = 5'000'000;
  EXPECT_EQ(read_pump(stats, now).frame_age_us, 0u);
}

// A report is due once the input time is at least 10 s past the last claimed time. 25.7 is due and
// 34.9 is not, while 35.0 is due, so 25.7 must have been stored as 25. Times before the last claim
// are never due, and 1e300 stores the largest value.
TEST(PerfReportClock, AtMostOneReportPerTenSecondsOfTheInputClock) {
  std::atomic<std::uint64_t> last{0};
  const struct {
    double input_time;
    bool due;
  } steps[] = {{0.0, false},  {9.99, false}, {10.0, true},  {19.5, false}, {25.7, true},
               {34.9, false}, {35.0, true},  {-3.0, false}, {1e300, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.input_time);
    EXPECT_EQ(claim_perf_report(last, step.input_time), step.due);
  }
  EXPECT_EQ(last.load(), kMax) << "an input time above the range saturates";
}

// Wires shared session and traffic counters into a session phase. `previous` and `last_report` are
// the state log_performance_metrics carries from frame to frame.
struct SessionUnderReport {
  std::shared_ptr<core::rfb::RfbSession> rfb = std::make_shared<core::rfb::RfbSession>();
  std::shared_ptr<core::session::TrafficCounters> traffic =
      std::make_shared<core::session::TrafficCounters>();
  core::ui_state::UiPhase::Session session;
  std::optional<TrafficSample> previous;
  std::atomic<std::uint64_t> last_report{0};

  SessionUnderReport() {
    // The cap of 2 that the report shows as rfb_inflight_cap.
    rfb->stats = std::make_shared<core::rfb::RfbPumpStats>(2);
    session.rfb = rfb;
    session.traffic = traffic;
  }
  void frame(double input_time) {
    // 0.001 s of UI CPU time per frame, which the report shows as 1000 µs.
    log_performance_metrics(session, input_time, 0.001f, previous, last_report);
  }
};

TEST(PerfReport, EmitsTheTwentyThreeFieldsInOrderEveryTenSeconds) {
  log::CaptureSink capture;
  SessionUnderReport s;
  s.traffic->rfb_out_bytes = 900;
  s.traffic->file_down_bytes = 77;
  // Frames every 0.5 s from 0 to 30.5, so reports fall at 10, 20 and 30 s.
  for (double t = 0.0; t < 31.0; t += 0.5) s.frame(t);

  const auto events = capture.with_message("perf metrics");
  ASSERT_EQ(events.size(), 3u) << "at 10, 20 and 30 s";
  const auto& first = events.front();
  EXPECT_EQ(first.level, log::Level::Info);
  EXPECT_EQ(first.target, "hollesmirn");
  std::vector<std::string> names;
  for (const auto& [name, value] : first.fields) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"frames",
                                             "fps",
                                             "frame_age_us",
                                             "interval_us",
                                             "apply_us",
                                             "texture_upload_us",
                                             "writer_wait_us",
                                             "ui_cpu_us",
                                             "dropped_inputs",
                                             "rfb_inflight_cap",
                                             "rfb_in_flight",
                                             "session_drops",
                                             "vnc_in_bps",
                                             "vnc_out_bps",
                                             "audio_bps",
                                             "audio_frames",
                                             "audio_dropped",
                                             "file_up_bps",
                                             "file_down_bps",
                                             "file_upload_bytes",
                                             "file_download_bytes",
                                             "mux_local_to_mux_frames",
                                             "mux_to_local_frames"}));
  // The first report has no earlier sample, so every rate is 0 even though 900 bytes were counted.
  EXPECT_EQ(*first.field("vnc_in_bps"), "0") << "no previous sample";
  EXPECT_EQ(*first.field("file_download_bytes"), "77");
  EXPECT_EQ(*first.field("ui_cpu_us"), "1000");
  EXPECT_EQ(*first.field("rfb_inflight_cap"), "2");
  ASSERT_TRUE(s.previous.has_value());
  EXPECT_EQ(s.previous->counters.rfb_out_bytes, 900u);
  // The counters did not change after the first report, so the second shows no traffic.
  EXPECT_EQ(*events[1].field("vnc_in_bps"), "0") << "nothing sent since";
}

// With Info filtered out no event is seen, but the sample is still taken and the report time still
// advances, to 10.
TEST(PerfReport, FilteredOutInfoStillTakesTheSample) {
  log::CaptureSink capture{log::Filter(log::Level::Warn)};
  SessionUnderReport s;
  s.traffic->rfb_in_bytes = 123;
  s.frame(10.0);
  EXPECT_TRUE(capture.with_message("perf metrics").empty());
  ASSERT_TRUE(s.previous.has_value());
  EXPECT_EQ(s.previous->counters.rfb_in_bytes, 123u);
  EXPECT_EQ(s.last_report.load(), 10u);
}

}  // namespace
}  // namespace hollesmirn::native
