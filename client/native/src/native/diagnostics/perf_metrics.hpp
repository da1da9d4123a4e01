#pragma once
// The periodic "perf metrics" event: pure computation of its fields from the pump statistics
// and two traffic samples, the 10-second pacing on the toolkit's input clock, and the event.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/rfb/rfb_pump_stats.hpp"
#include "core/session/traffic_counters.hpp"
#include "core/ui_state/ui_phase.hpp"

namespace hollesmirn::native {

// The traffic totals of the previous performance report, for its rates, and the frames shown
// until then, for its frame rate.
struct TrafficSample {
  std::chrono::steady_clock::time_point taken_at;
  core::session::TrafficTotals counters;
  std::uint64_t shown_frames = 0;
};

inline constexpr std::uint64_t kPerfReportPeriodSeconds = 10;

// A float as an unsigned 64-bit number: 0 below zero (and for NaN), the largest value above.
[[nodiscard]] std::uint64_t saturating_u64(double value);

// The pump's statistics as the reports read them, each counter loaded once.
struct PumpReading {
  std::optional<std::uint64_t> frame_age_us;  // once a first update was applied
  std::optional<std::uint64_t> interval_us;   // once a second update was applied
  std::uint64_t frames = 0;
  std::uint64_t shown_frames = 0;  // window frames that showed new remote pixels
  std::uint64_t apply_us = 0;
  std::uint64_t texture_upload_us = 0;
  std::uint64_t writer_wait_us = 0;
  std::uint64_t dropped_inputs = 0;
  std::uint32_t inflight_cap = 0;
  std::uint32_t in_flight = 0;
};

[[nodiscard]] PumpReading read_pump(const core::rfb::RfbPumpStats& stats,
                                    std::chrono::steady_clock::time_point now);

struct PerfRates {
  std::uint64_t vnc_in_bps = 0;   // rfb_out_bytes: into the remote VNC server
  std::uint64_t vnc_out_bps = 0;  // rfb_in_bytes: out of it
  std::uint64_t audio_bps = 0;
  std::uint64_t file_up_bps = 0;
  std::uint64_t file_down_bps = 0;
  bool operator==(const PerfRates&) const = default;
};

// Bytes per second since `previous`; a counter below its previous value (a new session)
// gives 0, and a clock going backwards counts as 1 ms.
[[nodiscard]] PerfRates compute_perf_rates(std::chrono::steady_clock::time_point now,
                                           const core::session::TrafficTotals& current,
                                           const TrafficSample& previous);

// The 23 values of the event, in its field order.
struct PerfMetrics {
  std::uint64_t frames = 0;
  double fps = 0.0;
  std::uint64_t frame_age_us = 0;
  std::uint64_t interval_us = 0;
  std::uint64_t apply_us = 0;
  std::uint64_t texture_upload_us = 0;
  std::uint64_t writer_wait_us = 0;
  std::uint64_t ui_cpu_us = 0;
  std::uint64_t dropped_inputs = 0;
  std::uint32_t rfb_inflight_cap = 0;
  std::uint32_t rfb_in_flight = 0;
  std::uint64_t session_drops = 0;
  PerfRates rates;
  std::uint64_t audio_frames = 0;
  std::uint64_t audio_dropped = 0;
  std::uint64_t file_upload_bytes = 0;
  std::uint64_t file_download_bytes = 0;
  std::uint64_t mux_local_to_mux_frames = 0;
  std::uint64_t mux_to_local_frames = 0;
};

// Rates are 0 without a previous sample. `fps` counts the frames that showed new remote pixels
// since the previous sample, so a frozen desktop reads 0 whatever its last update interval.
[[nodiscard]] PerfMetrics compute_perf_metrics(const PumpReading& pump,
                                               std::chrono::steady_clock::time_point now,
                                               const core::session::TrafficTotals& totals,
                                               const std::optional<TrafficSample>& previous,
                                               std::optional<float> previous_frame_cpu_seconds,
                                               std::uint64_t session_drops);

void emit_perf_metrics(const PerfMetrics& metrics);

// True when a report is due at `input_time` (seconds of the input clock); claims it by moving
// `last_report_second` forward, so only one caller wins a span.
[[nodiscard]] bool claim_perf_report(std::atomic<std::uint64_t>& last_report_second,
                                     double input_time);

// The process-wide time of the last report, whole seconds of the input clock.
[[nodiscard]] std::atomic<std::uint64_t>& process_last_perf_report();

// Once per frame of a session: at most one report per 10 s of the input clock. The sample
// is replaced even when INFO is filtered out, so later rates cover only the time since.
void log_performance_metrics(const core::ui_state::UiPhase::Session& session, double input_time,
                             std::optional<float> previous_frame_cpu_seconds,
                             std::optional<TrafficSample>& previous_traffic_sample,
                             std::atomic<std::uint64_t>& last_report_second);

}  // namespace hollesmirn::native
