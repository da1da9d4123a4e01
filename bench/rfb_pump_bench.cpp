// Updates per second through the RFB pump against a replay server: each FramebufferUpdate
// Request is answered `delay` later with the next update of the recorded stream
// (zrle_recording.hpp), so the rate shows what keeping 1..8 requests in flight buys at a
// given round trip. Arguments: requests in flight, delay in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "../client/core/tests/rfb_test_peer.hpp"
#include "core/rfb/rfb_session_start.hpp"
#include "zrle_recording.hpp"

namespace {

namespace core = hollesmirn::core;
using hollesmirn::bench::Recording;
using hollesmirn::bench::recording;
using Result = hollesmirn::Expected<std::shared_ptr<core::rfb::RfbSession>, core::rfb::RfbError>;

constexpr std::size_t kRequestBytes = 10;

asio::awaitable<void> start(std::shared_ptr<rfb_test::Socket> stream, std::optional<Result>* out) {
  out->emplace(co_await core::rfb::start_rfb_session(std::move(stream)));
}

// The server side: answers the k-th request with the k-th recorded message, one write at
// a time so large updates never block the single thread both ends run on.
class ReplayServer {
 public:
  ReplayServer(rfb_test::Peer& peer, const Recording& rec, std::chrono::milliseconds delay)
      : peer_(peer), rec_(rec), delay_(delay) {}

  // Schedules an answer for every request that arrived since the last call.
  void answer_new_requests(std::size_t handshake_bytes) {
    if (peer_.received.size() < handshake_bytes) return;  // not all read by the peer yet
    const std::size_t requests = std::min((peer_.received.size() - handshake_bytes) / kRequestBytes,
                                          rec_.message_starts.size());
    for (; requests_seen_ < requests; ++requests_seen_) {
      const std::size_t message = requests_seen_;
      auto timer = std::make_shared<asio::steady_timer>(peer_.io, delay_);
      timer->async_wait([this, timer, message](asio::error_code ec) {
        if (ec) return;
        ready_.push_back(message);
        write_next();
      });
    }
  }

 private:
  void write_next() {
    if (writing_ || ready_.empty()) return;
    const std::size_t message = ready_.front();
    ready_.pop_front();
    const std::size_t begin = rec_.message_starts[message];
    const std::size_t end = message + 1 < rec_.message_starts.size()
                                ? rec_.message_starts[message + 1]
                                : rec_.bytes.size();
    writing_ = true;
    asio::async_write(peer_.server, asio::buffer(rec_.bytes.data() + begin, end - begin),
                      [this](asio::error_code ec, std::size_t) {
                        writing_ = false;
                        if (!ec) write_next();
                      });
  }

  rfb_test::Peer& peer_;
  const Recording& rec_;
  std::chrono::milliseconds delay_;
  std::size_t requests_seen_ = 0;
  std::deque<std::size_t> ready_;
  bool writing_ = false;
};

std::size_t update_count(const Recording& rec) {
  std::size_t count = 0;
  for (std::size_t start : rec.message_starts) count += rec.bytes[start] == 0 ? 1 : 0;
  return count;
}

// One session over the whole stream; the seconds from the end of the handshake until the
// last update is in the framebuffer, or an error text.
std::variant<double, std::string> replay_session(const Recording& rec, std::uint32_t cap,
                                                 std::chrono::milliseconds delay) {
  setenv("HOLLESMIRN_RFB_MAX_INFLIGHT", std::to_string(cap).c_str(), 1);
  rfb_test::Peer peer;
  std::optional<Result> result;
  peer.send(rfb_test::server_greeting(rec.width, rec.height));
  asio::co_spawn(peer.io, start(peer.client, &result), asio::detached);
  const bool started = peer.run_until([&] { return result.has_value(); });
  unsetenv("HOLLESMIRN_RFB_MAX_INFLIGHT");
  if (!started || !*result) return std::string("handshake with the replay server failed");
  const std::shared_ptr<core::rfb::RfbSession> session = **result;

  const std::size_t handshake_bytes = rfb_test::client_handshake_reply().size();
  const std::size_t updates = update_count(rec);
  ReplayServer server(peer, rec, delay);
  const auto t0 = std::chrono::steady_clock::now();
  const auto deadline = t0 + std::chrono::seconds(60);
  while (session->stats->frames < updates) {
    if (peer.client_closed || std::chrono::steady_clock::now() > deadline) {
      return std::string("the pump stopped before the last update");
    }
    server.answer_new_requests(handshake_bytes);
    peer.io.run_one_for(std::chrono::milliseconds(1));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void PumpUpdates(benchmark::State& state) {
  const Recording& rec = recording();
  if (!hollesmirn::bench::usable(state, rec)) return;
  const auto cap = static_cast<std::uint32_t>(state.range(0));
  const std::chrono::milliseconds delay(state.range(1));
  double seconds = 0;
  for (auto _ : state) {
    auto outcome = replay_session(rec, cap, delay);
    if (auto* error = std::get_if<std::string>(&outcome)) {
      state.SkipWithError(error->c_str());
      return;
    }
    state.SetIterationTime(std::get<double>(outcome));
    seconds += std::get<double>(outcome);
  }
  const double updates = static_cast<double>(update_count(rec) * state.iterations());
  state.counters["updates/s"] = seconds > 0 ? updates / seconds : 0;
  state.counters["Mpixel/s"] =
      seconds > 0 ? static_cast<double>(rec.pixels * state.iterations()) / seconds / 1e6 : 0;
}
BENCHMARK(PumpUpdates)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 20}})
    ->ArgNames({"in_flight", "delay_ms"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
