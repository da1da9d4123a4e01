#include "native/session/session_start.hpp"

// Sections: the queues of one session; the side-channel services; start_session.

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/log/log.hpp"
#include "core/platform/duplex_pipe.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/task_latch.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/rfb/rfb_session_start.hpp"
#include "core/session/multiplex_connection.hpp"
#include "core/session/session_core.hpp"
#include "core/session/session_welcome.hpp"
#include "core/session/traffic_counters.hpp"
#include "core/sign_in/cap_refresh.hpp"
#include "core/wire/abilities.hpp"
#include "native/audio/audio_playback.hpp"
#include "native/chat/chat_contacts.hpp"
#include "native/chat/chat_receive_task.hpp"
#include "native/chat/chat_state.hpp"
#include "native/clipboard/clipboard_bridge.hpp"
#include "native/clipboard/command_line_clipboard.hpp"
#include "native/log_targets.hpp"
#include "native/printing/local_printing_task.hpp"
#include "native/session/local_services.hpp"
#include "native/session/session_attachments.hpp"
#include "native/session/session_teardown.hpp"
#include "native/session/session_watchdog.hpp"
#include "native/settings/persisted_settings.hpp"
#include "native/transfer/file_channel_task.hpp"
#include "native/transfer/transfer_context.hpp"
#include "native/viewer/viewer_state.hpp"

namespace hollesmirn::native {
namespace {

// ---- the queues of one session ------------------------------------------------------------------

// A service's side of one channel: what it sends out, and where inbound payloads arrive.
template <typename T>
struct ServiceEnds {
  typename core::platform::Queue<T>::Sender outbound;
  typename core::platform::Queue<T>::Receiver inbound;
};

template <typename T>
struct Channel {
  core::session::ChannelPair<T> core_ends;
  ServiceEnds<T> service_ends;
};

// The file channel's outbound queue is bounded by its bytes as well: a 64 KiB chunk is about
// 234 KB of JSON, and 32 of them would keep seconds of a slow link queued ahead of the socket.
// The upload threads wait for room, so this bound paces them.
constexpr std::size_t kFileUplinkQueueBytes = 512 * 1024;

template <typename T>
using QueueEnds = std::pair<typename core::platform::Queue<T>::Sender,
                            typename core::platform::Queue<T>::Receiver>;

template <typename T>
Channel<T> make_channel(QueueEnds<T> outbound = core::platform::Queue<T>::bounded(
                            core::session::kSideChannelQueueCapacity)) {
  auto [out_tx, out_rx] = std::move(outbound);
  auto [in_tx, in_rx] = core::platform::Queue<T>::bounded(core::session::kSideChannelQueueCapacity);
  return Channel<T>{core::session::ChannelPair<T>{std::move(out_rx), std::move(in_tx)},
                    ServiceEnds<T>{std::move(out_tx), std::move(in_rx)}};
}

// The services' ends; whatever no service takes is dropped when start-up returns, which
// closes that outbound queue and leaves the inbound one without a reader (the core then
// ignores the channel's frames).
struct SessionServiceEnds {
  std::optional<ServiceEnds<core::session::ByteBuffer>> clipboard;
  std::optional<ServiceEnds<core::session::ByteBuffer>> file;
  std::optional<core::session::ByteQueue::Sender> file_replies;
  std::optional<ServiceEnds<core::session::ByteBuffer>> chat;
};

// ---- the side-channel services ------------------------------------------------------------------

// Each service joins with one call that takes the ends it serves out of `ends`; printing and
// audio create their queues before the core starts.

// Printing: the two printer queues and the decision queue exist only while the local printing
// task runs; what the print slot will hold comes back (null without printing).
std::shared_ptr<PrintSlot> prepare_printing(core::platform::Runtime& runtime,
                                            const core::wire::Abilities& abilities,
                                            core::session::ShovelChannels& core_ends) {
  if (!abilities.print) return nullptr;
  if (local_printing_disabled()) {
    log::info(kProgramLogTarget, "local printing disabled by environment");
    return nullptr;
  }
  auto [out_tx, out_rx] =
      core::session::PrinterQueue::bounded(core::session::kSideChannelQueueCapacity);
  auto [in_tx, in_rx] =
      core::session::PrinterQueue::bounded(core::session::kSideChannelQueueCapacity);
  auto [decision_tx, decision_rx] = PrintDecisionQueue::unbounded();
  core_ends.printer.emplace(
      core::session::ChannelPair<core::wire::PrinterFrame>{std::move(out_rx), std::move(in_tx)});
  auto slot = std::make_shared<PrintSlot>(
      PrintSlot{std::move(decision_tx), std::make_shared<PendingPrintRequests>()});
  core::platform::spawn(
      runtime.executor(),
      local_printing_task(std::move(in_rx), std::move(out_tx), std::move(decision_rx),
                          slot->pending, runtime.blocking_pool(),
                          cups_print_service(runtime.blocking_pool())),
      "local printing");
  return slot;
}

// Audio: the 64-entry queue, its sender for the core and its receiver for the playback loop,
// which runs detached on the blocking pool until the core's demultiplexer ends. The loop
// counts the sound it drops with the core's, and says when there is no sound.
void prepare_audio(core::platform::Runtime& runtime, const core::wire::Abilities& abilities,
                   core::session::ShovelChannels& core_ends,
                   const std::shared_ptr<LocalServices>& local) {
  if (!abilities.audio) return;
  auto [audio_tx, audio_rx] = core::session::make_audio_queue();
  core_ends.audio.emplace(std::move(audio_tx));
  (void)spawn_audio_playback(
      runtime, std::move(audio_rx), core_ends.counters,
      [local](std::string reason) { local->audio_unavailable(std::move(reason)); });
}

// File transfer: the session's transfer table (downloads folder from the settings file, when
// it still is a folder), the file channel task with the sender of the reply uplink, and the
// context in the transfer slot.
void start_file_transfer(core::platform::Runtime& runtime, const core::wire::Abilities& abilities,
                         SessionServiceEnds& ends, core::broker::SessionControl& control) {
  if (!(abilities.file_upload || abilities.file_download) || !ends.file || !ends.file_replies) {
    return;
  }
  auto state = std::make_shared<TransferState>();
  if (auto saved = load_settings().downloads_dir) {
    std::error_code error;
    if (std::filesystem::is_directory(*saved, error)) state->downloads_dir = std::move(saved);
  }
  const core::platform::TaskLatch channel_done =
      core::platform::spawn_with_latch(runtime.executor(),
                                       file_channel_task(state, std::move(*ends.file_replies),
                                                         abilities, std::move(ends.file->inbound)),
                                       "file channel");
  control.transfer.install(std::make_shared<TransferContext>(
      TransferContext{state, std::move(ends.file->outbound), abilities, channel_done}));
  ends.file.reset();
  ends.file_replies.reset();
}

// Clipboard: the bridge thread, given the server's cut text only when copying out is granted
// and the transfer context only when pasted files may be uploaded. Without a thread the
// session goes on without clipboard sharing (the refusal is logged).
void start_clipboard_bridge(const core::wire::Abilities& abilities, SessionServiceEnds& ends,
                            const std::shared_ptr<core::rfb::RfbSession>& rfb,
                            const core::broker::SessionControl& control) {
  if (!(abilities.clipboard_copy_out || abilities.clipboard_paste_in) || !ends.clipboard) return;
  // The bridge thread makes the same look-up and ends without a clipboard; the diagnostics
  // say so (nothing is started here).
  if (auto local = open_local_clipboard(); !local) {
    if (auto services = control.local_services.get())
      services->clipboard_unavailable(local.error());
  }
  ClipboardBridgeItems items;
  if (abilities.file_upload && abilities.clipboard_paste_in) {
    if (auto context = control.transfer.get()) items.file_paste_context = *context;
  }
  if (abilities.clipboard_copy_out) items.server_cut_rx = rfb->take_server_cut_rx();
  items.inbound = std::move(ends.clipboard->inbound);
  items.outbound = std::move(ends.clipboard->outbound);
  ends.clipboard.reset();
  items.rfb = rfb;
  items.paste_requested = control.paste_requested;
  items.wake = control.clipboard_wake;
  items.clipboard_sync = control.clipboard_sync;
  items.clipboard_copy_out = abilities.clipboard_copy_out;
  items.clipboard_paste_in = abilities.clipboard_paste_in;
  (void)clipboard_thread_start(std::move(items));
}

// Chat: the contact list (read on the blocking pool, as the address-book export may take a
// while), the session's ChatState in the chat slot, and the receive task.
asio::awaitable<void> start_chat(core::platform::Runtime& runtime, SessionServiceEnds& ends,
                                 core::broker::SessionControl& control) {
  if (!ends.chat) co_return;
  std::vector<ChatContact> contacts =
      co_await core::platform::run_blocking(runtime.blocking_pool(), collect_chat_contacts);
  auto state = ChatState::create(std::move(contacts));
  control.chat.install(std::make_shared<ChatSlot>(ChatSlot{ends.chat->outbound, state}));
  core::platform::spawn(runtime.executor(), chat_receive_task(std::move(ends.chat->inbound), state),
                        "chat receive");
}

// ---- start_session ------------------------------------------------------------------------------

core::wire::Abilities abilities_after_switches(core::wire::Abilities abilities) {
  if (abilities.audio && core::platform::environment_switch("HOLLESMIRN_AUDIO_DISABLE")) {
    log::info(kProgramLogTarget, "audio disabled by HOLLESMIRN_AUDIO_DISABLE kill switch");
    abilities.audio = false;
  }
  return abilities;
}

core::ui_state::UiPhase::Session session_phase(
    std::string multiplex_address, core::session::SessionWelcome welcome,
    std::optional<core::broker::ManualUpdateHint> hint, std::shared_ptr<core::rfb::RfbSession> rfb,
    std::shared_ptr<core::session::TrafficCounters> traffic,
    std::shared_ptr<core::broker::SessionControl> control, const core::wire::Abilities& abilities,
    bool all_screens) {
  core::ui_state::UiPhase::Session phase;
  phase.multiplex_address = std::move(multiplex_address);
  phase.welcome = std::make_shared<core::session::SessionWelcome>(std::move(welcome));
  phase.update_hint = std::move(hint);
  phase.rfb = std::move(rfb);
  phase.traffic = std::move(traffic);
  phase.control = std::move(control);
  phase.abilities = std::make_shared<const core::wire::Abilities>(abilities);
  phase.all_screens = all_screens;
  auto viewer = std::make_shared<ViewerState>();
  viewer->all_screens = all_screens;
  phase.viewer = std::move(viewer);
  return phase;
}

}  // namespace

asio::awaitable<Expected<void, std::string>> start_session(
    std::shared_ptr<core::platform::Runtime> runtime, core::broker::SessionResponseBody session,
    std::optional<core::broker::ManualUpdateHint> hint, core::ui_state::SharedUiState ui,
    std::shared_ptr<core::broker::SessionControl> control, bool all_screens) {
  std::string multiplex_address = session.multiplex;
  core::session::ConnectParams params = core::session::clone_connect_params(session);
  auto connected = co_await core::session::connect_multiplex(std::move(params));
  if (!connected) co_return unexpected(connected.error().start_up_text());
  core::session::MultiplexConnection connection = std::move(*connected);
  const core::wire::Abilities abilities = abilities_after_switches(connection.welcome.abilities);

  const asio::any_io_executor executor = runtime->executor();
  core::platform::DuplexPipe pipe = core::platform::DuplexPipe::create(executor);

  core::session::ShovelChannels core_ends;
  SessionServiceEnds service_ends;
  auto traffic = std::make_shared<core::session::TrafficCounters>();
  core_ends.counters = traffic;
  auto local = std::make_shared<LocalServices>();
  control->local_services.install(local);
  std::shared_ptr<PrintSlot> print_slot = prepare_printing(*runtime, abilities, core_ends);
  prepare_audio(*runtime, abilities, core_ends, local);
  auto clipboard = make_channel<core::session::ByteBuffer>();
  auto file = make_channel<core::session::ByteBuffer>(core::session::ByteQueue::bounded_by_size(
      core::session::kSideChannelQueueCapacity, kFileUplinkQueueBytes));
  core_ends.clipboard.emplace(std::move(clipboard.core_ends));
  core_ends.file.emplace(std::move(file.core_ends));
  service_ends.clipboard.emplace(std::move(clipboard.service_ends));
  service_ends.file.emplace(std::move(file.service_ends));
  auto [file_reply_tx, file_reply_rx] =
      core::session::ByteQueue::bounded(core::session::kSideChannelQueueCapacity);
  core_ends.file_replies.emplace(std::move(file_reply_rx));
  service_ends.file_replies.emplace(std::move(file_reply_tx));
  if (abilities.chat) {
    auto chat = make_channel<core::session::ByteBuffer>();
    core_ends.chat.emplace(std::move(chat.core_ends));
    service_ends.chat.emplace(std::move(chat.service_ends));
  }
  core::platform::TaskLatch stop_request;
  core_ends.stop_request = stop_request;

  // The core goes first: the RFB handshake's bytes travel through it.
  const core::platform::TaskLatch core_done = core::platform::spawn_with_latch(
      executor,
      core::session::shovel_task(std::move(connection.transport), std::move(pipe.second),
                                 std::move(core_ends)),
      "session core");

  auto rfb_stream = std::make_shared<core::platform::PipeEnd>(std::move(pipe.first));
  auto rfb = co_await core::rfb::start_rfb_session(std::move(rfb_stream));
  if (!rfb) {
    // Nothing would read the pipe any more: end the core, so its connection closes.
    stop_request.set();
    co_return unexpected("RFB: " + rfb.error().display());
  }
  // A session that fails below is still brought down when the user or the broker stops it.
  core::platform::spawn(
      executor,
      stop_on_request_task(control->stop_asked, stop_request, core_done, (*rfb)->input_tx),
      "session stop");

  start_file_transfer(*runtime, abilities, service_ends, *control);
  start_clipboard_bridge(abilities, service_ends, *rfb, *control);

  if (print_slot) control->print.install(std::move(print_slot));
  co_await start_chat(*runtime, service_ends, *control);

  ui.replace(session_phase(std::move(multiplex_address), std::move(connection.welcome),
                           std::move(hint), *rfb, traffic, control, abilities, all_screens));

  core::platform::spawn(executor, core::sign_in::cap_refresh_task(runtime, control, ui),
                        "capability refresh");
  core::platform::spawn(executor, session_watchdog_task(core_done, control, ui),
                        "session watchdog");
  co_return Expected<void, std::string>{};
}

core::sign_in::StartSession session_start_up() { return start_session; }

}  // namespace hollesmirn::native
