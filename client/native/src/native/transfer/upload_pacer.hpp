#pragma once
// How many upload bytes a session keeps on their way to the workspace, from the server's
// chunk acknowledgements. A link's bottleneck may hold a deep queue (a home router's buffer):
// bytes sent beyond what the link carries wait there, and every key, update request and
// keep-alive waits behind them. So, while the server acknowledges chunks, the bytes in flight
// stay near rate × (lowest round trip + a small target), as a background transfer should:
// the link stays busy and the queue holds little more than the target. On a slow link the
// chunks get smaller, as a whole 64 KiB chunk would be a deep queue by itself.
//
// No clock and no lock here: the caller passes the time and serialises the calls
// (UploadPacing shares one per session between its upload threads).
//
//   pacer.sent(id, seq, encoded_bytes, now);    // a chunk went to the outbound queue
//   pacer.acked(id, seq, now);                  // the server's Ack {id, seq}
//   if (pacer.may_send(next_bytes, now)) ...    // else wait for an ack or stall_deadline()

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace hollesmirn::native {

class UploadPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The queueing delay the window allows beyond the lowest round trip.
  static constexpr Clock::duration kQueueTarget = std::chrono::milliseconds(20);
  // Waiting four smoothed round trips for an ack, but at least the first and at most the
  // second of these, means the server stopped acknowledging: the pacer steps aside until the
  // next ack.
  static constexpr Clock::duration kShortestStall = std::chrono::seconds(2);
  static constexpr Clock::duration kLongestStall = std::chrono::seconds(30);
  // While paced, a chunk carries what crosses the link in about this long, so the queue can
  // be kept near the target rather than a whole 64 KiB chunk (some 230 kB of JSON) deep...
  static constexpr Clock::duration kChunkAirtime = std::chrono::milliseconds(10);
  // ...but never fewer file bytes than this, to keep the messages per second reasonable.
  static constexpr std::size_t kSmallestChunk = 16 * 1024;
  // Chunks remembered while unacknowledged; the oldest beyond are no longer counted, so a
  // server that never acknowledges costs a bounded list.
  static constexpr std::size_t kMostRemembered = 256;

  // Records a chunk handed to the outbound queue (`bytes`: its encoded length).
  void sent(std::string_view transfer_id, std::uint32_t seq, std::uint64_t bytes,
            Clock::time_point now);
  // The server's Ack: that chunk and every earlier one of the transfer have arrived. Acks
  // for nothing sent and unacknowledged are ignored.
  void acked(std::string_view transfer_id, std::uint32_t seq, Clock::time_point now);
  // The transfer will get no more acks (it failed or was refused): its chunks stop counting.
  void forget(std::string_view transfer_id);

  // Whether a chunk of `bytes` may go now: always while unpaced (no ack yet, or acks
  // stopped), always with nothing in flight, else while it fits the window. A stall found
  // here turns pacing off.
  [[nodiscard]] bool may_send(std::uint64_t bytes, Clock::time_point now);
  // The file bytes for the next chunk, at most `largest`: `largest` while unpaced, else what
  // crosses the link in kChunkAirtime, `wire_per_file_byte` being what a file byte takes
  // encoded, and at least kSmallestChunk.
  [[nodiscard]] std::size_t chunk_bytes(std::size_t largest, double wire_per_file_byte) const;
  // When waiting for room ends as a stall if no ack comes first.
  [[nodiscard]] Clock::time_point stall_deadline() const;

  [[nodiscard]] bool paced() const { return paced_; }
  [[nodiscard]] std::uint64_t in_flight_bytes() const { return in_flight_; }
  // rate × (lowest round trip + target); 0 before the first rate sample.
  [[nodiscard]] std::uint64_t window_bytes() const;
  [[nodiscard]] double rate_bytes_per_second() const { return rate_; }
  [[nodiscard]] Clock::duration lowest_rtt() const { return lowest_rtt_; }

 private:
  struct InFlight {
    std::string transfer_id;
    std::uint32_t seq = 0;
    std::uint64_t bytes = 0;
    Clock::time_point sent_at;
    std::uint64_t delivered_at_send = 0;  // `delivered_` when it was sent
  };

  void drop_front();

  std::deque<InFlight> in_flight_list_;  // in the order sent
  std::uint64_t in_flight_ = 0;          // bytes of `in_flight_list_`
  std::uint64_t delivered_ = 0;          // bytes acknowledged so far
  bool paced_ = false;
  double rate_ = 0;  // smoothed delivery rate, bytes per second
  Clock::duration lowest_rtt_ = Clock::duration::max();
  Clock::duration smoothed_rtt_{};
  Clock::time_point last_progress_;  // the last ack, or the first send after one
};

}  // namespace hollesmirn::native
