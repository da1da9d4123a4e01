// The whole ZRLE receive path on one recorded server stream, side by side with its
// baselines (zrle_recording.hpp: where the stream comes from; without a recording the
// programs run on a stream made by the test encoder).
//   ReplayUpdates      the pump's path: each update gathered, inflated, checked and painted
//                      into the framebuffer by an UpdateDecoder, which then gives back the
//                      room it no longer needs; ReplayUpdatesKeepingRoom never gives it back
//   ReplayDecodeBlit   decode_zrle_rect + blit_decoded_rect of every rectangle on its own
//   ReplayInflateZlib  zlib inflate of every ZRLE payload alone (the floor of a zlib decoder)
//   ReplayInflateIsal  the same with our ISA-L inflater, one call per rectangle
//   ReplayInflateIsalByUpdate  one call per update's payloads (the floor of ReplayUpdates)
//   ReplayLibvncclient libvncclient handling the same bytes from a socketpair (when built)
//   ReplaySocketOnly   the socketpair transfer libvncclient pays for, without decoding
//   Blit, Memcpy       the framebuffer copy of a full screen against a plain memcpy
// bytes/s counts framebuffer bytes written (4 per pixel covered by a rectangle). Every pass
// is a fresh connection: new decoder state and a new framebuffer, as libvncclient's pass has.
// minflt, sys_ms and user_ms are this thread's minor page faults and system and user CPU
// time per pass (getrusage), to show what the kernel adds.
//
// Sections: measuring a pass; the decode paths; inflating alone; the socket and libvncclient;
// copying.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../client/core/tests/zrle_rect_decoder.hpp"
#include "core/rfb/framebuffer.hpp"
#include "core/rfb/update_decoder.hpp"
#include "core/rfb/zlib_stream.hpp"
#include "core/rfb/zrle_decoder.hpp"
#include "zrle_recording.hpp"

#ifdef HOLLESMIRN_HAVE_LIBVNCCLIENT
#include <rfb/rfbclient.h>
#endif

namespace {

namespace core = hollesmirn::core;
using hollesmirn::bench::Bytes;
using hollesmirn::bench::Recording;
using hollesmirn::bench::recording;
using hollesmirn::bench::Rect;
using hollesmirn::bench::update_rects;
using hollesmirn::bench::usable;
using hollesmirn::core::rfb::Encoding;

// ---- measuring a pass ---------------------------------------------------------------------------

// This thread's page faults and CPU time, summed over the timed passes.
class ThreadUsage {
 public:
  void start() { getrusage(RUSAGE_THREAD, &before_); }
  void stop() {
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    minflt_ += after.ru_minflt - before_.ru_minflt;
    sys_us_ += micros(after.ru_stime) - micros(before_.ru_stime);
    user_us_ += micros(after.ru_utime) - micros(before_.ru_utime);
  }
  void report(benchmark::State& state) const {
    const auto per_pass = [&](double v) { return v / static_cast<double>(state.iterations()); };
    state.counters["minflt"] = per_pass(static_cast<double>(minflt_));
    state.counters["sys_ms"] = per_pass(static_cast<double>(sys_us_) / 1e3);
    state.counters["user_ms"] = per_pass(static_cast<double>(user_us_) / 1e3);
  }

 private:
  static long micros(const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; }
  rusage before_{};
  long minflt_ = 0;
  long sys_us_ = 0;
  long user_us_ = 0;
};

void report(benchmark::State& state, const Recording& rec, const ThreadUsage& usage) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rec.pixels * 4));
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(rec.pixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns/pixel"] = benchmark::Counter(
      static_cast<double>(rec.pixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["updates"] = static_cast<double>(rec.update_starts.size());
  state.counters["rects"] = static_cast<double>(rec.rects.size());
  state.counters["wire_MB"] = static_cast<double>(rec.bytes.size()) / 1e6;
  usage.report(state);
}

// Runs `pass` once per iteration and reports it; `pass` returns an error text or nothing.
template <typename Pass>
void run_passes(benchmark::State& state, Pass pass) {
  const Recording& rec = recording();
  if (!usable(state, rec)) return;
  ThreadUsage usage;
  for (auto _ : state) {
    usage.start();
    std::optional<std::string> error = pass(rec);
    usage.stop();
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
  }
  report(state, rec, usage);
}

// ---- the decode paths ---------------------------------------------------------------------------

// The pump's path: each update's rectangles go into the decoder as the pump reads them
// (ZRLE payloads through its batch, Raw pixels into its room), then are checked and painted,
// and the room the update no longer needs is given back.
template <bool GiveBack>
[[gnu::noinline]] std::optional<std::string> replay_updates_with(const Recording& rec,
                                                                 core::rfb::Framebuffer& fb) {
  core::rfb::UpdateDecoder decoder;
  for (std::size_t u = 0; u < rec.update_starts.size(); ++u) {
    decoder.begin();
    for (const Rect& r : update_rects(rec, u)) {
      if (r.encoding == Encoding::Raw) {
        std::span<std::uint8_t> room = decoder.add_raw(r.x, r.y, r.w, r.h);
        std::memcpy(room.data(), r.payload.data(), room.size());
        continue;
      }
      decoder.add_zrle(r.x, r.y, r.w, r.h);
      if (auto taken = decoder.add_compressed(r.payload); !taken) return taken.error().text;
    }
    if (auto checked = decoder.finish(); !checked) return checked.error().text;
    decoder.paint(fb);
    if constexpr (GiveBack) decoder.release_spare_room();
    core::rfb::clear_dirty(fb);
  }
  return std::nullopt;
}

std::optional<std::string> replay_updates(const Recording& rec, core::rfb::Framebuffer& fb) {
  return replay_updates_with<true>(rec, fb);
}

// Each pass paints into a framebuffer of its own, as a new connection would.
template <auto Replay>
void ReplayIntoFramebuffer(benchmark::State& state) {
  run_passes(state, [](const Recording& rec) {
    core::rfb::Framebuffer fb = core::rfb::new_framebuffer(rec.width, rec.height);
    auto error = Replay(rec, fb);
    benchmark::DoNotOptimize(fb.pixels.data());
    return error;
  });
}

void ReplayUpdates(benchmark::State& state) { ReplayIntoFramebuffer<replay_updates>(state); }
BENCHMARK(ReplayUpdates)->Unit(benchmark::kMillisecond);

// The same, the buffer keeping every page it ever held (as before it gave any back).
void ReplayUpdatesKeepingRoom(benchmark::State& state) {
  ReplayIntoFramebuffer<replay_updates_with<false>>(state);
}
BENCHMARK(ReplayUpdatesKeepingRoom)->Unit(benchmark::kMillisecond);

// One pass over the stream rectangle by rectangle: a fresh inflater, every rectangle
// decoded into its own buffer and copied into the framebuffer. Kept out of line for
// callgrind --toggle-collect.
[[gnu::noinline]] std::optional<std::string> replay_decode_blit(const Recording& rec,
                                                                core::rfb::Framebuffer& fb) {
  core::rfb::ZrleState zrle = core::rfb::new_zrle_state();
  for (const Rect& r : rec.rects) {
    if (r.encoding == Encoding::Raw) {
      core::rfb::DecodedRect raw{core::rfb::PixelBuffer(r.payload.begin(), r.payload.end()), r.x,
                                 r.y, r.w, r.h};
      core::rfb::blit_decoded_rect(fb, raw);
      continue;
    }
    auto decoded = core::rfb::decode_zrle_rect(zrle, r.x, r.y, r.w, r.h, r.payload);
    if (!decoded) return decoded.error().text;
    core::rfb::blit_decoded_rect(fb, *decoded);
  }
  core::rfb::clear_dirty(fb);
  return std::nullopt;
}

void ReplayDecodeBlit(benchmark::State& state) { ReplayIntoFramebuffer<replay_decode_blit>(state); }
BENCHMARK(ReplayDecodeBlit)->Unit(benchmark::kMillisecond);

// ---- inflating alone ----------------------------------------------------------------------------

[[gnu::noinline]] bool replay_inflate_zlib(const Recording& rec, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  bool ok = true;
  for (const Rect& r : rec.rects) {
    if (r.encoding != Encoding::Zrle) continue;
    z.next_in = const_cast<Bytef*>(r.payload.data());
    z.avail_in = static_cast<uInt>(r.payload.size());
    while (ok && z.avail_in > 0) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_SYNC_FLUSH);
      ok = rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0);
    }
  }
  inflateEnd(&z);
  return ok;
}

void ReplayInflateZlib(benchmark::State& state) {
  std::vector<std::uint8_t> out(1 << 20);
  run_passes(state, [&out](const Recording& rec) -> std::optional<std::string> {
    if (!replay_inflate_zlib(rec, out)) return "zlib inflate failed";
    benchmark::DoNotOptimize(out.data());
    return std::nullopt;
  });
}
BENCHMARK(ReplayInflateZlib)->Unit(benchmark::kMillisecond);

// Inflates all of `input`, overwriting `out` step after step.
bool inflate_all(core::rfb::ZlibInflateStream& inflater, std::span<const std::uint8_t> input,
                 std::vector<std::uint8_t>& out) {
  while (!input.empty()) {
    auto step = inflater.inflate(input, out);
    if (!step || (step->consumed == 0 && step->produced == 0)) return false;
    if (step->stream_end) break;
    input = input.subspan(step->consumed);
  }
  return true;
}

[[gnu::noinline]] bool replay_inflate_isal(const Recording& rec, std::vector<std::uint8_t>& out) {
  core::rfb::ZlibInflateStream inflater;
  for (const Rect& r : rec.rects) {
    if (r.encoding == Encoding::Zrle && !inflate_all(inflater, r.payload, out)) return false;
  }
  return true;
}

void ReplayInflateIsal(benchmark::State& state) {
  std::vector<std::uint8_t> out(1 << 20);
  run_passes(state, [&out](const Recording& rec) -> std::optional<std::string> {
    if (!replay_inflate_isal(rec, out)) return "ISA-L inflate failed";
    benchmark::DoNotOptimize(out.data());
    return std::nullopt;
  });
}
BENCHMARK(ReplayInflateIsal)->Unit(benchmark::kMillisecond);

// The same with every update's payloads inflated together, as the pump does: the floor of
// the pump's path.
[[gnu::noinline]] bool replay_inflate_isal_by_update(const Recording& rec,
                                                     core::rfb::PixelBuffer& in,
                                                     std::vector<std::uint8_t>& out) {
  core::rfb::ZlibInflateStream inflater;
  for (std::size_t u = 0; u < rec.update_starts.size(); ++u) {
    in.clear();
    for (const Rect& r : update_rects(rec, u)) {
      if (r.encoding == Encoding::Zrle) in.insert(in.end(), r.payload.begin(), r.payload.end());
    }
    if (!inflate_all(inflater, {in.data(), in.size()}, out)) return false;
  }
  return true;
}

void ReplayInflateIsalByUpdate(benchmark::State& state) {
  core::rfb::PixelBuffer in;
  std::vector<std::uint8_t> out(64 << 20);
  run_passes(state, [&](const Recording& rec) -> std::optional<std::string> {
    if (!replay_inflate_isal_by_update(rec, in, out)) return "ISA-L inflate failed";
    benchmark::DoNotOptimize(out.data());
    return std::nullopt;
  });
}
BENCHMARK(ReplayInflateIsalByUpdate)->Unit(benchmark::kMillisecond);

// ---- the socket and libvncclient ----------------------------------------------------------------

// Both ends of a socketpair, closed on scope exit; a thread writes the stream into one end.
class StreamFeed {
 public:
  explicit StreamFeed(const Bytes& bytes) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    writer_ = std::thread([fd = fds_[1], &bytes] {
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    });
  }
  ~StreamFeed() {
    if (fds_[0] >= 0) shutdown(fds_[0], SHUT_RDWR);  // unblocks the writer on early exit
    if (writer_.joinable()) writer_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  StreamFeed(const StreamFeed&) = delete;
  StreamFeed& operator=(const StreamFeed&) = delete;

  [[nodiscard]] int read_fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

// libvncclient reads the socket in pieces of at most RFB_BUF_SIZE (8192) bytes.
[[gnu::noinline]] std::size_t replay_socket_only(const Recording& rec) {
  StreamFeed feed(rec.bytes);
  std::vector<std::uint8_t> buffer(8192);
  std::size_t total = 0;
  while (total < rec.bytes.size()) {
    const ssize_t n = read(feed.read_fd(), buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void ReplaySocketOnly(benchmark::State& state) {
  run_passes(state, [](const Recording& rec) -> std::optional<std::string> {
    if (replay_socket_only(rec) != rec.bytes.size()) return "socketpair transfer ended early";
    return std::nullopt;
  });
}
BENCHMARK(ReplaySocketOnly)->Unit(benchmark::kMillisecond);

#ifdef HOLLESMIRN_HAVE_LIBVNCCLIENT
struct RfbClientDeleter {
  void operator()(rfbClient* client) const {
    std::free(client->frameBuffer);
    client->frameBuffer = nullptr;
    client->sock = -1;  // the feed owns the socket
    rfbClientCleanup(client);
  }
};
using RfbClientPtr = std::unique_ptr<rfbClient, RfbClientDeleter>;

// A client past its handshake: the same pixel format the stream was recorded with.
RfbClientPtr handshaken_client(const Recording& rec, int fd) {
  RfbClientPtr client(rfbGetClient(8, 3, 4));
  if (!client) return client;
  client->sock = fd;
  client->width = rec.width;
  client->height = rec.height;
  client->format.bitsPerPixel = 32;
  client->format.depth = 24;
  client->format.bigEndian = 0;
  client->format.trueColour = 1;
  client->format.redMax = client->format.greenMax = client->format.blueMax = 255;
  client->format.redShift = 16;
  client->format.greenShift = 8;
  client->format.blueShift = 0;
  client->si.framebufferWidth = rec.width;
  client->si.framebufferHeight = rec.height;
  client->si.format = client->format;
  if (!client->MallocFrameBuffer(client.get())) client.reset();
  return client;
}

// `image`, when given, receives the final screen as blue, green, red, 255 (our framebuffer's
// order).
bool libvncclient_pass(const Recording& rec, std::vector<std::uint8_t>* image) {
  StreamFeed feed(rec.bytes);
  RfbClientPtr client = handshaken_client(rec, feed.read_fd());
  if (!client) return false;
  for (std::size_t i = 0; i < rec.message_starts.size(); ++i) {
    if (!HandleRFBServerMessage(client.get())) return false;
  }
  if (image != nullptr) {
    const std::size_t size = std::size_t{rec.width} * rec.height * 4;
    image->assign(client->frameBuffer, client->frameBuffer + size);
    for (std::size_t at = 3; at < size; at += 4) (*image)[at] = 255;  // was unused
  }
  return true;
}

// The timed pass alone, out of line for callgrind --toggle-collect.
[[gnu::noinline]] bool replay_libvncclient(const Recording& rec) {
  return libvncclient_pass(rec, nullptr);
}

// Both decoders must paint the same final screen, or the timings compare different work.
std::optional<std::string> compare_with_ours(const Recording& rec) {
  std::vector<std::uint8_t> theirs;
  if (!libvncclient_pass(rec, &theirs)) return "libvncclient failed on the stream";
  core::rfb::Framebuffer fb = core::rfb::new_framebuffer(rec.width, rec.height);
  if (auto error = replay_updates(rec, fb)) return error;
  if (!std::equal(fb.pixels.begin(), fb.pixels.end(), theirs.begin(), theirs.end()))
    return "libvncclient and our decoder paint different screens";
  return std::nullopt;
}

void ReplayLibvncclient(benchmark::State& state) {
  const Recording& rec = recording();
  if (!usable(state, rec)) return;
  rfbEnableClientLogging = FALSE;
  if (auto error = compare_with_ours(rec)) {
    state.SkipWithError(error->c_str());
    return;
  }
  run_passes(state, [](const Recording& r) -> std::optional<std::string> {
    if (!replay_libvncclient(r)) return "libvncclient failed on the stream";
    return std::nullopt;
  });
}
BENCHMARK(ReplayLibvncclient)->Unit(benchmark::kMillisecond);
#endif

// ---- copying ------------------------------------------------------------------------------------

// Full-screen copy of a decoded rectangle (the fourth byte set to 255) against a plain memcpy.
void Blit(benchmark::State& state) {
  const Recording& rec = recording();
  core::rfb::Framebuffer fb = core::rfb::new_framebuffer(rec.width, rec.height);
  core::rfb::DecodedRect rect{core::rfb::PixelBuffer(std::size_t{rec.width} * rec.height * 4, 0x5A),
                              0, 0, rec.width, rec.height};
  for (auto _ : state) {
    core::rfb::blit_decoded_rect(fb, rect);
    core::rfb::clear_dirty(fb);
    benchmark::DoNotOptimize(fb.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rect.pixels.size()));
}
BENCHMARK(Blit)->Unit(benchmark::kMicrosecond);

void Memcpy(benchmark::State& state) {
  const Recording& rec = recording();
  const std::size_t size = std::size_t{rec.width} * rec.height * 4;
  std::vector<std::uint8_t> from(size, 0x5A);
  std::vector<std::uint8_t> to(size, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
