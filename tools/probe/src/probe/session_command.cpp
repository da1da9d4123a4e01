// hollesmirn-probe session: connects to a multiplexer, runs the RFB client over it, sends the
// requested input and reports what the session saw.
//
//   session --mux HOST:PORT --sid S --cap C [--tls [--ca FILE]] [--updates N | --seconds T]
//           [--png FILE] [--pointer X,Y,MASK] [--key KEYSYM] [--cut-text TEXT]
//           [--desktop-size WxH] [--echo-side] [--stalled-queues]
//
// The last line on standard output is one JSON object: the pump statistics, the traffic
// counters, the desktop's name and size, and the server cut texts received. With --updates N,
// a session that ends before N updates is a failure. Input given is sent once the first
// update has arrived; the probe then ends only once it is written: the end of the input
// follows it, and the session core ends after sending it (at most kInputOutLimit). A failure's text
// goes to standard error, escaped, and the exit status is then 1.
//
// Sections: options; the outcome and its picture; side channels; the run; the report; run_session.

#include <spng.h>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ssl/context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log.hpp"
#include "base/log/log_sink.hpp"
#include "core/json/json_writer.hpp"
#include "core/platform/duplex_pipe.hpp"
#include "core/platform/leak_check.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/task_latch.hpp"
#include "core/rfb/rfb_input_end.hpp"
#include "core/rfb/rfb_session_start.hpp"
#include "core/session/multiplex_connection.hpp"
#include "core/session/session_core.hpp"
#include "probe/commands.hpp"

namespace hollesmirn::probe {

namespace {

using namespace hollesmirn::core;
using namespace std::chrono_literals;

// How long the input sent may take to reach the multiplexer once the run is over.
constexpr std::chrono::seconds kInputOutLimit{10};

// ---- options ------------------------------------------------------------------------------------

struct Options {
  session::ConnectParams params;
  std::optional<std::string> ca_file;
  std::optional<std::uint64_t> updates;
  std::optional<double> seconds;
  std::optional<std::string> png;
  std::optional<rfb::RfbPointer> pointer;
  std::optional<std::uint32_t> key;
  std::optional<std::string> cut_text;
  std::optional<rfb::RfbSetDesktopSize> desktop_size;
  bool echo_side = false;
  bool stalled_queues = false;
};

template <typename T>
bool parse_number(std::string_view text, T& out, int base = 10) {
  if (base == 16 && text.starts_with("0x")) text.remove_prefix(2);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<Options> parse_options(Args args) {
  Options options;
  auto value = [&](std::size_t& i) -> std::optional<std::string_view> {
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--tls") {
      options.params.multiplex_tls = true;
      continue;
    }
    if (arg == "--echo-side") {
      options.echo_side = true;
      continue;
    }
    if (arg == "--stalled-queues") {
      options.stalled_queues = true;
      continue;
    }
    const auto v = value(i);
    if (!v) return std::nullopt;
    if (arg == "--mux") {
      options.params.multiplex = std::string(*v);
    } else if (arg == "--sid") {
      options.params.session_id = std::string(*v);
    } else if (arg == "--cap") {
      options.params.capability = std::string(*v);
    } else if (arg == "--ca") {
      options.ca_file = std::string(*v);
    } else if (arg == "--updates") {
      std::uint64_t n = 0;
      if (!parse_number(*v, n)) return std::nullopt;
      options.updates = n;
    } else if (arg == "--seconds") {
      options.seconds = std::strtod(std::string(*v).c_str(), nullptr);
    } else if (arg == "--png") {
      options.png = std::string(*v);
    } else if (arg == "--pointer") {
      const auto parts = split(*v, ',');
      rfb::RfbPointer p;
      if (parts.size() != 3 || !parse_number(parts[0], p.x) || !parse_number(parts[1], p.y) ||
          !parse_number(parts[2], p.buttons)) {
        return std::nullopt;
      }
      options.pointer = p;
    } else if (arg == "--key") {
      std::uint32_t keysym = 0;
      if (!parse_number(*v, keysym, v->starts_with("0x") ? 16 : 10)) return std::nullopt;
      options.key = keysym;
    } else if (arg == "--cut-text") {
      options.cut_text = std::string(*v);
    } else if (arg == "--desktop-size") {
      const auto parts = split(*v, 'x');
      rfb::RfbSetDesktopSize size;
      if (parts.size() != 2 || !parse_number(parts[0], size.width) ||
          !parse_number(parts[1], size.height)) {
        return std::nullopt;
      }
      options.desktop_size = size;
    } else {
      return std::nullopt;
    }
  }
  if (options.params.multiplex.empty()) return std::nullopt;
  return options;
}

// ---- the outcome and its picture ----------------------------------------------------------------

// What the run produced, filled on the runtime and read by main once it is done.
struct Outcome {
  int status = 0;
  std::string failure;
  std::shared_ptr<rfb::RfbSession> session;
  std::shared_ptr<session::TrafficCounters> counters;
  std::vector<std::string> server_cut_texts;
  bool core_ended = false;
  std::string report;  // the JSON line, taken when the run ended
};

bool write_png(const std::string& path, const rfb::Framebuffer& fb) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          &spng_ctx_free);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                          &std::fclose);
  if (!ctx || !file) return false;
  spng_ihdr ihdr{};
  ihdr.width = fb.width;
  ihdr.height = fb.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_png_file(ctx.get(), file.get()) != 0 || spng_set_ihdr(ctx.get(), &ihdr) != 0) {
    return false;
  }
  // The framebuffer keeps blue, green, red, alpha; a PNG holds red first.
  std::vector<std::uint8_t> rgba(fb.pixels.begin(), fb.pixels.end());
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE) == 0;
}

// ---- side channels ------------------------------------------------------------------------------

// Sends inbound side-channel payloads straight back out (exercises the uplinks).
asio::awaitable<void> echo(session::ByteQueue::Receiver inbound,
                           session::ByteQueue::Sender outbound) {
  while (auto item = co_await inbound.receive()) {
    if (!co_await outbound.send(std::move(*item))) co_return;
  }
}

struct SidePlumbing {
  session::ShovelChannels channels;
  std::vector<session::ByteQueue::Receiver> stalled;  // kept, never read
};

SidePlumbing make_side_channels(const Options& options, const asio::any_io_executor& executor,
                                std::shared_ptr<session::TrafficCounters> counters) {
  SidePlumbing side;
  side.channels.counters = std::move(counters);
  auto make_pair = [&](std::optional<session::ChannelPair<session::ByteBuffer>>& slot) {
    auto [out_tx, out_rx] = session::ByteQueue::bounded(session::kSideChannelQueueCapacity);
    auto [in_tx, in_rx] = session::ByteQueue::bounded(session::kSideChannelQueueCapacity);
    slot = session::ChannelPair<session::ByteBuffer>{std::move(out_rx), std::move(in_tx)};
    if (options.echo_side) {
      platform::spawn(executor, echo(std::move(in_rx), std::move(out_tx)), "probe echo");
    } else if (options.stalled_queues) {
      side.stalled.push_back(std::move(in_rx));
    }
  };
  if (options.echo_side || options.stalled_queues) {
    make_pair(side.channels.clipboard);
    make_pair(side.channels.file);
    make_pair(side.channels.chat);
  }
  if (options.stalled_queues) {
    auto [audio_tx, audio_rx] = session::make_audio_queue();
    side.channels.audio = std::move(audio_tx);
    side.stalled.push_back(std::move(audio_rx));
  }
  return side;
}

// ---- the run ------------------------------------------------------------------------------------

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

void send_input(rfb::RfbSession& session, const Options& options) {
  auto send = [&](rfb::RfbInputEvent event) {
    if (!session.input_tx.try_send(std::move(event))) ++session.stats->dropped_inputs;
  };
  if (options.pointer) send(rfb::RfbInputEvent{*options.pointer});
  if (options.key) {
    send(rfb::RfbInputEvent{rfb::RfbKey{*options.key, true}});
    send(rfb::RfbInputEvent{rfb::RfbKey{*options.key, false}});
  }
  if (options.cut_text) rfb::send_client_cut_text(session, *options.cut_text);
  if (options.desktop_size) send(rfb::RfbInputEvent{*options.desktop_size});
}

std::string report(const Outcome& outcome);

asio::awaitable<void> run(std::shared_ptr<platform::Runtime> runtime, Options options,
                          Outcome* outcome) {
  session::ConnectOptions connect;
  if (options.ca_file) {
    const std::string ca = *options.ca_file;
    connect.tls_config = [ca] { return session::build_tls_client_config_with_anchor(ca); };
  }
  auto connection = co_await session::connect_multiplex(options.params, connect);
  if (!connection) {
    outcome->status = 1;
    outcome->failure = connection.error().start_up_text();
    co_return;
  }
  const auto executor = runtime->executor();
  outcome->counters = std::make_shared<session::TrafficCounters>();
  auto pipe = platform::DuplexPipe::create(asio::make_strand(executor));
  SidePlumbing side = make_side_channels(options, executor, outcome->counters);
  platform::TaskLatch core_done = platform::spawn_with_latch(
      executor,
      session::shovel_task(std::move(connection->transport), std::move(pipe.second),
                           std::move(side.channels)),
      "shovel");

  auto client_end = std::make_shared<platform::PipeEnd>(std::move(pipe.first));
  auto session = co_await rfb::start_rfb_session(client_end);
  if (!session) {
    outcome->status = 1;
    outcome->failure = "RFB: " + session.error().display();
    co_return;
  }
  outcome->session = *session;
  auto server_cut = (*session)->take_server_cut_rx();
  rfb::RfbPumpStats& stats = *(*session)->stats;

  const auto started = std::chrono::steady_clock::now();
  const auto limit = options.seconds ? std::chrono::duration<double>(*options.seconds)
                                     : std::chrono::duration<double>(60);
  // Takes the server's cut texts so far; true once the pump is gone (its sender closed).
  const auto take_server_cut = [&] {
    while (server_cut) {
      auto text = server_cut->try_receive();
      if (!text) return text.error() == platform::ReceiveError::Ended;
      outcome->server_cut_texts.push_back(std::move(*text));
    }
    return true;
  };
  bool input_sent = false;
  for (;;) {
    if (!input_sent && stats.frames >= 1) {
      send_input(**session, options);
      input_sent = true;
    }
    take_server_cut();
    if (core_done.is_set()) {
      // The pump notices the end of the pipe a moment later; its last word belongs in the run.
      const auto pump_deadline = std::chrono::steady_clock::now() + 5s;
      while (!take_server_cut() && std::chrono::steady_clock::now() < pump_deadline) {
        co_await sleep_for(10ms);
      }
      if (options.updates && stats.frames < *options.updates) {
        outcome->status = 1;
        outcome->failure = "session ended after " + std::to_string(stats.frames) + " of " +
                           std::to_string(*options.updates) + " updates";
      }
      break;
    }
    if (options.updates && stats.frames >= *options.updates) break;
    if (std::chrono::steady_clock::now() - started > limit) {
      if (options.updates) {
        outcome->status = 1;
        outcome->failure = "timed out waiting for updates";
      }
      break;
    }
    co_await sleep_for(10ms);
  }
  const bool gave_input =
      options.pointer || options.key || options.cut_text || options.desktop_size;
  if (input_sent && gave_input && !core_done.is_set()) {
    // The run is over, but its input may still be queued or in the pipe.
    if (!co_await rfb::end_input((*session)->input_tx, core_done, kInputOutLimit)) {
      outcome->status = 1;
      outcome->failure = "input not sent within " + std::to_string(kInputOutLimit.count()) + " s";
    }
  }
  outcome->core_ended = core_done.is_set();
  // Taken while the stalled queues still exist, so the counters show the stall.
  outcome->report = report(*outcome);
}

// ---- the report ---------------------------------------------------------------------------------

std::string report(const Outcome& outcome) {
  json::JsonWriter out;
  out.begin_object();
  auto field = [&](std::string_view key, std::uint64_t value) {
    out.key(key);
    out.u64(value);
  };
  if (outcome.session) {
    const rfb::RfbSession& s = *outcome.session;
    out.key("name");
    out.string(s.name);
    field("width", s.width);
    field("height", s.height);
    {
      std::lock_guard lock(s.framebuffer->mutex);
      field("fb_width", s.framebuffer->framebuffer.width);
      field("fb_height", s.framebuffer->framebuffer.height);
    }
    const rfb::RfbPumpStats& st = *s.stats;
    field("frames", st.frames);
    field("last_update_us", st.last_update_us);
    field("interval_us", st.interval_us);
    field("dropped_inputs", st.dropped_inputs);
    field("inflight_cap", st.inflight_cap);
    field("in_flight", st.in_flight);
    field("apply_us", st.apply_us);
    field("writer_wait_us", st.writer_wait_us);
    field("texture_upload_us", st.texture_upload_us);
  }
  if (outcome.counters) {
    const session::TrafficCounters& c = *outcome.counters;
    field("rfb_out_bytes", c.rfb_out_bytes);
    field("rfb_out_frames", c.rfb_out_frames);
    field("rfb_in_bytes", c.rfb_in_bytes);
    field("rfb_in_frames", c.rfb_in_frames);
    field("audio_bytes", c.audio_bytes);
    field("audio_frames", c.audio_frames);
    field("audio_dropped", c.audio_dropped);
    field("file_up_bytes", c.file_up_bytes);
    field("file_up_frames", c.file_up_frames);
    field("file_down_bytes", c.file_down_bytes);
    field("file_down_frames", c.file_down_frames);
  }
  out.key("core_ended");
  out.boolean(outcome.core_ended);
  out.key("server_cut_texts");
  out.begin_array();
  for (const auto& text : outcome.server_cut_texts) out.string(text);
  out.end_array();
  out.end_object();
  return out.take_string();
}

}  // namespace

// ---- run_session --------------------------------------------------------------------------------

int run_session(Args args) {
  auto options = parse_options(args);
  if (!options) {
    std::fputs(
        "usage: hollesmirn-probe session --mux HOST:PORT --sid S --cap C [--tls [--ca FILE]]\n"
        "       [--updates N | --seconds T] [--png FILE] [--pointer X,Y,MASK] [--key KEYSYM]\n"
        "       [--cut-text TEXT] [--desktop-size WxH] [--echo-side] [--stalled-queues]\n",
        stderr);
    return 2;
  }
  (void)log::install_subscriber(
      log::SubscriberOptions{log::Filter::from_environment(), log::colour_from_environment()});
  auto runtime = core::platform::Runtime::create();
  if (!runtime) {
    std::fputs("static rt config\n", stderr);
    return 1;
  }
  Outcome outcome;
  std::promise<void> finished;
  asio::co_spawn((*runtime)->executor(), run(*runtime, *options, &outcome),
                 [&finished](std::exception_ptr failure) {
                   if (failure) core::platform::log_task_failure("probe session", failure);
                   finished.set_value();
                 });
  finished.get_future().wait();
  // Nothing may log after the report: the session's remaining tasks stop here.
  (*runtime)->stop_for_exit();

  if (outcome.session && options->png) {
    std::lock_guard lock(outcome.session->framebuffer->mutex);
    if (!write_png(*options->png, outcome.session->framebuffer->framebuffer)) {
      std::fputs("could not write PNG\n", stderr);
      outcome.status = 1;
    }
  }
  if (!outcome.failure.empty()) {
    // Server texts may hold a NUL or a line break: shown escaped, whole, on one line.
    std::fprintf(stderr, "%s\n", log::escaped_text(outcome.failure).c_str());
  }
  log::flush();
  std::printf("%s\n", outcome.report.empty() ? report(outcome).c_str() : outcome.report.c_str());
  std::fflush(stdout);
  core::platform::check_for_leaks_before_exit();
  // Session tasks may still run on the runtime's threads: leave without static destructors.
  std::_Exit(outcome.status);
}

}  // namespace hollesmirn::probe
