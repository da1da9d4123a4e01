#pragma once
// One zlib (RFC 1950) inflate stream that continues across calls, as ZRLE needs: every ZRLE
// rectangle of a connection is the next piece of the same stream. The 2-byte header is
// checked here and the rest inflated as raw deflate by ISA-L: a ZRLE stream practically never
// ends, so its adler32 would be computed over every byte and never compared. Should a stream
// end, the 4-byte trailer is consumed unchecked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/util/expected.hpp"

struct inflate_state;

namespace hollesmirn::core::rfb {

struct InflateStep {
  std::size_t consumed = 0;  // input bytes taken
  std::size_t produced = 0;  // output bytes written
  bool stream_end = false;   // the last deflate block is complete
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
  // than 4 GiB - 1 is taken in part. The error is zlib's wording ("incorrect header check",
  // "invalid deflate symbol", "preset dictionary required", ...). Once the stream has ended,
  // every later step reports stream_end and moves nothing but what is left of the trailer.
  [[nodiscard]] Expected<InflateStep, std::string> inflate(std::span<const std::uint8_t> input,
                                                           std::span<std::uint8_t> output);

  // 64-bit totals since creation (the library's own counters are 32-bit and wrap).
  [[nodiscard]] std::uint64_t total_in() const noexcept { return total_in_; }
  [[nodiscard]] std::uint64_t total_out() const noexcept { return total_out_; }
  [[nodiscard]] bool finished() const noexcept;

 private:
  // Takes header bytes from the front of `input`; false with `error` set when they are bad.
  [[nodiscard]] bool take_header(std::span<const std::uint8_t>& input, std::string& error);

  std::unique_ptr<inflate_state> state_;  // about 100 KiB: kept off the stack
  std::uint64_t total_in_ = 0;
  std::uint64_t total_out_ = 0;
  std::uint8_t header_[2] = {};
  std::size_t header_seen_ = 0;   // 0, 1 or 2 header bytes taken so far
  std::size_t trailer_left_ = 4;  // adler32 bytes still to skip once the stream has ended
};

}  // namespace hollesmirn::core::rfb
