#include "native/transfer/upload_pacer.hpp"

#include <algorithm>
#include <iterator>

namespace hollesmirn::native {
namespace {

using Seconds = std::chrono::duration<double>;

// The newest samples weigh this much in the smoothed figures.
constexpr double kRateGain = 0.25;
constexpr int kRttShift = 3;  // 1/8, as TCP smooths its round trip
// A window beyond any link's reach: the product stays a plain number.
constexpr double kLargestWindow = 1e15;

}  // namespace

void UploadPacer::sent(std::string_view transfer_id, std::uint32_t seq, std::uint64_t bytes,
                       Clock::time_point now) {
  if (in_flight_list_.size() >= kMostRemembered) drop_front();
  // The wait for an ack starts when something is outstanding.
  if (in_flight_list_.empty()) last_progress_ = now;
  in_flight_list_.push_back(InFlight{std::string(transfer_id), seq, bytes, now, delivered_});
  in_flight_ += bytes;
}

void UploadPacer::acked(std::string_view transfer_id, std::uint32_t seq, Clock::time_point now) {
  const auto found = std::find_if(
      in_flight_list_.begin(), in_flight_list_.end(),
      [&](const InFlight& chunk) { return chunk.seq == seq && chunk.transfer_id == transfer_id; });
  if (found == in_flight_list_.end()) return;
  const InFlight chunk = *found;
  // The stream is ordered: the transfer's earlier chunks have arrived too.
  const auto end = std::next(found);
  std::uint64_t arrived = 0;
  for (auto it = in_flight_list_.begin(); it != end; ++it) {
    if (it->transfer_id == transfer_id) arrived += it->bytes;
  }
  in_flight_list_.erase(
      std::remove_if(in_flight_list_.begin(), end,
                     [&](const InFlight& earlier) { return earlier.transfer_id == transfer_id; }),
      end);
  in_flight_ -= arrived;
  delivered_ += arrived;

  const Clock::duration rtt = now - chunk.sent_at;
  if (rtt > Clock::duration::zero()) {
    lowest_rtt_ = std::min(lowest_rtt_, rtt);
    smoothed_rtt_ = smoothed_rtt_ == Clock::duration::zero()
                        ? rtt
                        : smoothed_rtt_ + (rtt - smoothed_rtt_) / (1 << kRttShift);
    // What arrived while this chunk was on its way, over its round trip.
    const double sample =
        static_cast<double>(delivered_ - chunk.delivered_at_send) / Seconds(rtt).count();
    rate_ = rate_ == 0 ? sample : rate_ + (sample - rate_) * kRateGain;
  }
  paced_ = true;
  last_progress_ = now;
}

void UploadPacer::forget(std::string_view transfer_id) {
  for (const InFlight& chunk : in_flight_list_) {
    if (chunk.transfer_id == transfer_id) in_flight_ -= chunk.bytes;
  }
  std::erase_if(in_flight_list_,
                [transfer_id](const InFlight& chunk) { return chunk.transfer_id == transfer_id; });
}

bool UploadPacer::may_send(std::uint64_t bytes, Clock::time_point now) {
  if (!paced_ || in_flight_ == 0) return true;
  if (now >= stall_deadline()) {
    // The server stopped acknowledging: send as if it never had, until it acks again.
    paced_ = false;
    in_flight_list_.clear();
    in_flight_ = 0;
    return true;
  }
  return in_flight_ + bytes <= window_bytes();
}

std::size_t UploadPacer::chunk_bytes(std::size_t largest, double wire_per_file_byte) const {
  if (!paced_ || rate_ <= 0 || wire_per_file_byte <= 0) return largest;
  const double fitting = rate_ * Seconds(kChunkAirtime).count() / wire_per_file_byte;
  if (fitting >= static_cast<double>(largest)) return largest;
  return std::min(largest, std::max(kSmallestChunk, static_cast<std::size_t>(fitting)));
}

UploadPacer::Clock::time_point UploadPacer::stall_deadline() const {
  return last_progress_ + std::clamp(4 * smoothed_rtt_, kShortestStall, kLongestStall);
}

std::uint64_t UploadPacer::window_bytes() const {
  if (rate_ <= 0 || lowest_rtt_ == Clock::duration::max()) return 0;
  const double window = rate_ * Seconds(lowest_rtt_ + kQueueTarget).count();
  return static_cast<std::uint64_t>(std::min(window, kLargestWindow));
}

void UploadPacer::drop_front() {
  in_flight_ -= in_flight_list_.front().bytes;
  in_flight_list_.pop_front();
}

}  // namespace hollesmirn::native
