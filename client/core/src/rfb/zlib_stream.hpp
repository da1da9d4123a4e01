#pragma once
// One zlib (RFC 1950) inflate stream that continues across calls, as ZRLE needs: every ZRLE
// rectangle of a connection is the next piece of the same stream. Backed by ISA-L.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "util/expected.hpp"

struct inflate_state;

namespace hollesmirn::core {

struct InflateStep {
  std::size_t consumed = 0;  // input bytes taken
  std::size_t produced = 0;  // output bytes written
  bool stream_end = false;   // the zlib stream (trailer included) is complete
};

class ZlibInflateStream {
 public:
  ZlibInflateStream();
  ~ZlibInflateStream();
  ZlibInflateStream(ZlibInflateStream&&) noexcept;
  ZlibInflateStream& operator=(ZlibInflateStream&&) noexcept;
  ZlibInflateStream(const ZlibInflateStream&) = delete;
  ZlibInflateStream& operator=(const ZlibInflateStream&) = delete;

  // One step without flushing: writes at most output.size() bytes. Input or output larger
  // than 4 GiB - 1 is taken in part. The error is the inflater's text ("invalid deflate
  // symbol", "preset dictionary required", ...). Once the stream has ended, every later
  // step reports stream_end and moves nothing.
  [[nodiscard]] Expected<InflateStep, std::string> inflate(std::span<const std::uint8_t> input,
                                                           std::span<std::uint8_t> output);

  // 64-bit totals since creation (the library's own counters are 32-bit and wrap).
  [[nodiscard]] std::uint64_t total_in() const noexcept { return total_in_; }
  [[nodiscard]] std::uint64_t total_out() const noexcept { return total_out_; }
  [[nodiscard]] bool finished() const noexcept;

 private:
  std::unique_ptr<inflate_state> state_;  // about 100 KiB: kept off the stack
  std::uint64_t total_in_ = 0;
  std::uint64_t total_out_ = 0;
};

}  // namespace hollesmirn::core
