#include "session/session_start.hpp"

// Sections: the queues of one session; the side-channel services; start_session.

#include <utility>

#include "broker/cap_refresh.hpp"
#include "log/log.hpp"
#include "platform/duplex_pipe.hpp"
#include "platform/environment.hpp"
#include "platform/task_latch.hpp"
#include "rfb/rfb_session.hpp"
#include "rfb/rfb_session_start.hpp"
#include "session/multiplex_connection.hpp"
#include "session/session_core.hpp"
#include "session/session_teardown.hpp"
#include "session/session_watchdog.hpp"
#include "session/session_welcome.hpp"
#include "session/traffic_counters.hpp"
#include "viewer/viewer_state.hpp"
#include "wire/abilities.hpp"

namespace hollesmirn::native {
namespace {

constexpr const char* kTarget = "hollesmirn";

// ---- the queues of one session --------------------------------------------------------------

// A service's side of one channel: what it sends out, and where inbound payloads arrive.
template <typename T>
struct ServiceEnds {
  typename platform::Queue<T>::Sender outbound;
  typename platform::Queue<T>::Receiver inbound;
};

template <typename T>
struct Channel {
  core::ChannelPair<T> core_ends;
  ServiceEnds<T> service_ends;
};

template <typename T>
Channel<T> make_channel() {
  auto [out_tx, out_rx] = platform::Queue<T>::bounded(core::kSideChannelQueueCapacity);
  auto [in_tx, in_rx] = platform::Queue<T>::bounded(core::kSideChannelQueueCapacity);
  return Channel<T>{core::ChannelPair<T>{std::move(out_rx), std::move(in_tx)},
                    ServiceEnds<T>{std::move(out_tx), std::move(in_rx)}};
}

// The services' ends; whatever no service takes is dropped when start-up returns, which
// closes that outbound queue and leaves the inbound one without a reader (the core then
// ignores the channel's frames).
struct SessionServiceEnds {
  std::optional<ServiceEnds<core::ByteBuffer>> clipboard;
  std::optional<ServiceEnds<core::ByteBuffer>> file;
  std::optional<ServiceEnds<core::ByteBuffer>> chat;
};

// ---- the side-channel services -------------------------------------------------------------
// Each service joins here with one call that takes the ends it serves out of `ends` (and,
// for printing and audio, creates its queues before the core starts).

bool local_printing_disabled() {
  return platform::environment_switch("HOLLESMIRN_DISABLE_LOCAL_PRINTING");
}

// Printing and audio queues exist only while their service runs; neither service is part of
// this build yet, so the core gets no printer or audio queue.
void prepare_printing_and_audio(const core::Abilities& abilities, core::ShovelChannels&) {
  if (abilities.print && local_printing_disabled()) {
    log::info(kTarget, "local printing disabled by environment");
  }
}

void start_channel_services(const core::Abilities&, SessionServiceEnds&,
                            const std::shared_ptr<core::RfbSession>&,
                            const std::shared_ptr<core::SessionControl>&) {
  // File transfer (file_upload or file_download), the clipboard bridge (clipboard_copy_out or
  // clipboard_paste_in) and chat (chat) take their ends here once they are built.
}

// ---- start_session ---------------------------------------------------------------------------

core::Abilities abilities_after_switches(core::Abilities abilities) {
  if (abilities.audio && platform::environment_switch("HOLLESMIRN_AUDIO_DISABLE")) {
    log::info(kTarget, "audio disabled by HOLLESMIRN_AUDIO_DISABLE kill switch");
    abilities.audio = false;
  }
  return abilities;
}

core::UiPhase::Session session_phase(std::string multiplex_address, core::SessionWelcome welcome,
                                     std::optional<core::ManualUpdateHint> hint,
                                     std::shared_ptr<core::RfbSession> rfb,
                                     std::shared_ptr<core::TrafficCounters> traffic,
                                     std::shared_ptr<core::SessionControl> control,
                                     const core::Abilities& abilities, bool all_screens) {
  core::UiPhase::Session phase;
  phase.multiplex_address = std::move(multiplex_address);
  phase.welcome = std::make_shared<core::SessionWelcome>(std::move(welcome));
  phase.update_hint = std::move(hint);
  phase.rfb = std::move(rfb);
  phase.traffic = std::move(traffic);
  phase.control = std::move(control);
  phase.abilities = std::make_shared<const core::Abilities>(abilities);
  phase.all_screens = all_screens;
  phase.viewer = std::make_shared<ViewerState>();
  phase.viewer->all_screens = all_screens;
  return phase;
}

}  // namespace

asio::awaitable<Expected<void, std::string>> start_session(
    std::shared_ptr<platform::Runtime> runtime, core::SessionResponseBody session,
    std::optional<core::ManualUpdateHint> hint, core::SharedUiState ui,
    std::shared_ptr<core::SessionControl> control, bool all_screens) {
  std::string multiplex_address = session.multiplex;
  core::ConnectParams params = core::clone_connect_params(session);
  auto connected = co_await core::connect_multiplex(std::move(params));
  if (!connected) co_return unexpected("multiplex: " + connected.error().display());
  core::MultiplexConnection connection = std::move(*connected);
  const core::Abilities abilities = abilities_after_switches(connection.welcome.abilities);

  const asio::any_io_executor executor = runtime->executor();
  platform::DuplexPipe pipe = platform::DuplexPipe::create(executor);

  core::ShovelChannels core_ends;
  SessionServiceEnds service_ends;
  prepare_printing_and_audio(abilities, core_ends);
  auto clipboard = make_channel<core::ByteBuffer>();
  auto file = make_channel<core::ByteBuffer>();
  core_ends.clipboard.emplace(std::move(clipboard.core_ends));
  core_ends.file.emplace(std::move(file.core_ends));
  service_ends.clipboard.emplace(std::move(clipboard.service_ends));
  service_ends.file.emplace(std::move(file.service_ends));
  if (abilities.chat) {
    auto chat = make_channel<core::ByteBuffer>();
    core_ends.chat.emplace(std::move(chat.core_ends));
    service_ends.chat.emplace(std::move(chat.service_ends));
  }
  auto traffic = std::make_shared<core::TrafficCounters>();
  core_ends.counters = traffic;
  platform::TaskLatch stop_request;
  core_ends.stop_request = stop_request;

  // The core goes first: the RFB handshake's bytes travel through it.
  const platform::TaskLatch core_done = platform::spawn_with_latch(
      executor,
      core::shovel_task(std::move(connection.transport), std::move(pipe.second),
                        std::move(core_ends)),
      "session core");
  // A session that fails below is still brought down when the user or the broker stops it.
  platform::spawn(executor, stop_on_request_task(control->stop, stop_request, core_done),
                  "session stop");

  auto rfb_stream = std::make_shared<platform::PipeEnd>(std::move(pipe.first));
  auto rfb = co_await core::start_rfb_session(std::move(rfb_stream));
  if (!rfb) {
    // Nothing would read the pipe any more: end the core, so its connection closes.
    stop_request.set();
    co_return unexpected("RFB: " + rfb.error().display());
  }

  start_channel_services(abilities, service_ends, *rfb, control);

  ui.replace(session_phase(std::move(multiplex_address), std::move(connection.welcome),
                           std::move(hint), *rfb, traffic, control, abilities, all_screens));

  platform::spawn(executor, core::cap_refresh_task(runtime, control, ui), "capability refresh");
  platform::spawn(executor, session_watchdog_task(core_done, control, ui), "session watchdog");
  co_return Expected<void, std::string>{};
}

core::StartSession session_start_up() { return start_session; }

}  // namespace hollesmirn::native
