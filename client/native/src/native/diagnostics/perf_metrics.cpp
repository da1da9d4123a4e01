/*
 * Builds the periodic performance log line. log_performance_metrics first claims the report slot,
 * then reads the RFB pump's atomic counters and the session's traffic totals, turns them into
 * PerfMetrics with rates taken against the previous TrafficSample, stores a new sample and logs
 * it. Rates and the frame rate need a previous sample, so the first report lacks them. Conversions
 * from double or 64 bits saturate instead of wrapping.
 */
#include "native/diagnostics/perf_metrics.hpp"

#include <cmath>
#include <limits>

#include "base/log/log.hpp"
#include "core/rfb/rfb_session.hpp"
#include "native/log_targets.hpp"
#include "native/session/session_watchdog.hpp"

namespace hollesmirn::native {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Clamps to the 32-bit range: 5,000,000,000 becomes 4,294,967,295.
std::uint32_t saturating_u32(std::uint64_t value) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value > max ? max : value);
}

// Relaxed loads: each counter is read on its own, so a reading is not one consistent snapshot of
// the stats.
std::uint64_t load(const std::atomic<std::uint64_t>& counter) {
  return counter.load(std::memory_order_relaxed);
}

}  // namespace

std::uint64_t saturating_u64(double value) {
  // The negated test sends NaN as well as zero and negatives to 0; other values are truncated, so
  // 2.9 gives 2.
  if (!(value > 0.0)) return 0;  // NaN too
  // 2^64 as a double; anything at or above it does not fit.
  if (value >= 18446744073709551616.0) return kMaxU64;
  return static_cast<std::uint64_t>(value);
}

PumpReading read_pump(const core::rfb::RfbPumpStats& stats, Clock::time_point now) {
  PumpReading reading;
  reading.frames = load(stats.frames);
  reading.shown_frames = load(stats.shown_frames);
  // Frame age needs a first frame; until then it stays empty and the metrics show 0.
  if (reading.frames > 0) {
    const std::uint64_t since_start = core::rfb::whole_micros(now - stats.start);
    const std::uint64_t last_update = load(stats.last_update_us);
    // A last update stamped after `now` gives an age of 0 rather than a wrapped value.
    reading.frame_age_us = since_start > last_update ? since_start - last_update : 0;
  }
  // An interval needs two frames, so a single frame leaves it empty.
  if (reading.frames >= 2) reading.interval_us = load(stats.interval_us);
  reading.apply_us = load(stats.apply_us);
  reading.texture_upload_us = load(stats.texture_upload_us);
  reading.writer_wait_us = load(stats.writer_wait_us);
  reading.dropped_inputs = load(stats.dropped_inputs);
  reading.inflight_cap = saturating_u32(load(stats.inflight_cap));
  reading.in_flight = saturating_u32(load(stats.in_flight));
  return reading;
}

namespace {

// Seconds since the sample, at least 1 ms (a clock going backwards included).
double seconds_since(Clock::time_point now, const TrafficSample& previous) {
  const double elapsed = std::chrono::duration<double>(now - previous.taken_at).count();
  // The 1 ms floor keeps rates finite: a sample taken 0.2 ms ago divides by 0.001.
  return elapsed >= 0.001 ? elapsed : 0.001;
}

double shown_fps(const PumpReading& pump, Clock::time_point now, const TrafficSample& previous) {
  if (pump.shown_frames < previous.shown_frames) return 0.0;  // a new session
  // Example: 240 shown frames before and 300 now, 2 s apart, give 30 fps.
  return static_cast<double>(pump.shown_frames - previous.shown_frames) /
         seconds_since(now, previous);
}

}  // namespace

PerfRates compute_perf_rates(Clock::time_point now, const core::session::TrafficTotals& current,
                             const TrafficSample& previous) {
  const double elapsed = seconds_since(now, previous);
  // Each rate is the counter's growth per second: 1,000 bytes before and 5,000 after, 2 s apart,
  // give 2,000 bytes/s; a counter that went down gives 0.
  const auto rate = [&](std::uint64_t core::session::TrafficTotals::*total) {
    const std::uint64_t before = previous.counters.*total;
    const std::uint64_t after = current.*total;
    const std::uint64_t delta = after < before ? 0 : after - before;
    return saturating_u64(static_cast<double>(delta) / elapsed);
  };
  using Totals = core::session::TrafficTotals;
  return PerfRates{rate(&Totals::rfb_out_bytes), rate(&Totals::rfb_in_bytes),
                   rate(&Totals::audio_bytes), rate(&Totals::file_up_bytes),
                   rate(&Totals::file_down_bytes)};
}

PerfMetrics compute_perf_metrics(const PumpReading& pump, Clock::time_point now,
                                 const core::session::TrafficTotals& totals,
                                 const std::optional<TrafficSample>& previous,
                                 std::optional<float> previous_frame_cpu_seconds,
                                 std::uint64_t session_drops) {
  PerfMetrics m;
  m.frames = pump.frames;
  // Without a previous sample, fps and the rates stay as PerfMetrics starts them.
  if (previous) m.fps = shown_fps(pump, now, *previous);
  m.frame_age_us = pump.frame_age_us.value_or(0);
  m.interval_us = pump.interval_us.value_or(0);
  m.apply_us = pump.apply_us;
  m.texture_upload_us = pump.texture_upload_us;
  m.writer_wait_us = pump.writer_wait_us;
  if (previous_frame_cpu_seconds) {
    // The UI's CPU time for the previous frame, from seconds to microseconds: 0.004 s gives 4,000.
    m.ui_cpu_us = saturating_u64(static_cast<double>(*previous_frame_cpu_seconds) * 1'000'000.0);
  }
  m.dropped_inputs = pump.dropped_inputs;
  m.rfb_inflight_cap = pump.inflight_cap;
  m.rfb_in_flight = pump.in_flight;
  m.session_drops = session_drops;
  if (previous) m.rates = compute_perf_rates(now, totals, *previous);
  m.audio_frames = totals.audio_frames;
  m.audio_dropped = totals.audio_dropped;
  m.file_upload_bytes = totals.file_up_bytes;
  m.file_download_bytes = totals.file_down_bytes;
  m.mux_local_to_mux_frames = totals.rfb_out_frames;
  m.mux_to_local_frames = totals.rfb_in_frames;
  return m;
}

void emit_perf_metrics(const PerfMetrics& m) {
  log::info(kProgramLogTarget, "perf metrics",
            {{"frames", m.frames},
             {"fps", m.fps},
             {"frame_age_us", m.frame_age_us},
             {"interval_us", m.interval_us},
             {"apply_us", m.apply_us},
             {"texture_upload_us", m.texture_upload_us},
             {"writer_wait_us", m.writer_wait_us},
             {"ui_cpu_us", m.ui_cpu_us},
             {"dropped_inputs", m.dropped_inputs},
             {"rfb_inflight_cap", m.rfb_inflight_cap},
             {"rfb_in_flight", m.rfb_in_flight},
             {"session_drops", m.session_drops},
             {"vnc_in_bps", m.rates.vnc_in_bps},
             {"vnc_out_bps", m.rates.vnc_out_bps},
             {"audio_bps", m.rates.audio_bps},
             {"audio_frames", m.audio_frames},
             {"audio_dropped", m.audio_dropped},
             {"file_up_bps", m.rates.file_up_bps},
             {"file_down_bps", m.rates.file_down_bps},
             {"file_upload_bytes", m.file_upload_bytes},
             {"file_download_bytes", m.file_download_bytes},
             {"mux_local_to_mux_frames", m.mux_local_to_mux_frames},
             {"mux_to_local_frames", m.mux_to_local_frames}});
}

bool claim_perf_report(std::atomic<std::uint64_t>& last_report_second, double input_time) {
  const std::uint64_t now = saturating_u64(input_time);
  // With a last report at second 100, the next is due at 100 plus the period; near the top of the
  // range the due second saturates instead of wrapping.
  std::uint64_t last = last_report_second.load();
  const std::uint64_t due =
      last > kMaxU64 - kPerfReportPeriodSeconds ? kMaxU64 : last + kPerfReportPeriodSeconds;
  if (now < due) return false;
  // Only the caller whose compare-exchange still sees `last` wins; if another caller claimed first
  // this one fails, so each due report is logged once.
  return last_report_second.compare_exchange_strong(last, now);
}

std::atomic<std::uint64_t>& process_last_perf_report() {
  // One counter for the whole process, created on first call and starting at 0, so the first
  // report comes once input_time reaches the period.
  static std::atomic<std::uint64_t> last_report_second{0};
  return last_report_second;
}

void log_performance_metrics(const core::ui_state::UiPhase::Session& session, double input_time,
                             std::optional<float> previous_frame_cpu_seconds,
                             std::optional<TrafficSample>& previous_traffic_sample,
                             std::atomic<std::uint64_t>& last_report_second) {
  // Claiming first means callers that are not due skip all the reading below.
  if (!claim_perf_report(last_report_second, input_time)) return;
  const Clock::time_point pump_now = Clock::now();
  const PumpReading pump =
      session.rfb && session.rfb->stats ? read_pump(*session.rfb->stats, pump_now) : PumpReading{};
  const core::session::TrafficTotals totals =
      session.traffic ? session.traffic->snapshot() : core::session::TrafficTotals{};
  // A second clock read, taken after the totals snapshot, dates both the rates and the stored
  // sample.
  const Clock::time_point now = Clock::now();
  const PerfMetrics metrics = compute_perf_metrics(
      pump, now, totals, previous_traffic_sample, previous_frame_cpu_seconds, session_drop_count());
  // The sample is replaced only after the metrics used the old one; it keeps the shown frames so
  // the next report can compute fps.
  previous_traffic_sample = TrafficSample{now, totals, pump.shown_frames};
  emit_perf_metrics(metrics);
}

}  // namespace hollesmirn::native
