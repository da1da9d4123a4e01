#include "native/clipboard/clipboard_bridge.hpp"

// Sections: inbound (workspace to local); local poll (local to workspace); paste requests;
// the thread.

#include <pthread.h>

#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/utf8.hpp"
#include "core/util/base64.hpp"
#include "core/wire/clipboard_envelope.hpp"
#include "native/clipboard/clipboard_file_paste.hpp"
#include "native/clipboard/command_line_clipboard.hpp"
#include "native/clipboard/copied_files.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint64_t fingerprint(const std::vector<std::uint8_t>& pixels) {
  const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  return std::hash<std::string_view>{}(bytes);
}

bool covers_image(const RgbaImage& image) {
  std::uint64_t needed = 0;
  if (__builtin_mul_overflow(std::uint64_t{image.width}, std::uint64_t{image.height}, &needed) ||
      __builtin_mul_overflow(needed, std::uint64_t{4}, &needed)) {
    return false;
  }
  return image.pixels.size() >= needed;
}

void try_send_envelope(core::session::ByteQueue::Sender& outbound,
                       core::wire::ClipboardEnvelope envelope) {
  (void)outbound.try_send(core::wire::encode_clipboard_envelope(envelope));
}

}  // namespace

ClipboardBridge::ClipboardBridge(ClipboardBridgeItems items,
                                 std::unique_ptr<LocalClipboard> clipboard, Clock::time_point start,
                                 PngEncoder encode)
    : items_(std::move(items)),
      clipboard_(std::move(clipboard)),
      encode_png_(std::move(encode)),
      last_poll_(start - kLocalPollInterval) {}

bool ClipboardBridge::run_round(Clock::time_point now) {
  const bool in_sync = !items_.clipboard_sync || items_.clipboard_sync->load();
  const bool open = apply_inbound_envelopes(in_sync && items_.clipboard_copy_out);
  if (in_sync) {
    if (items_.server_cut_rx) apply_server_cut_text();
    if (items_.clipboard_paste_in && now - last_poll_ >= kLocalPollInterval) {
      last_poll_ = now;
      poll_local_clipboard();
    }
  }
  if (items_.paste_requested && items_.paste_requested->exchange(false) &&
      items_.file_paste_context) {
    serve_paste_request();
  }
  return open;
}

// ---- inbound (workspace to local) ---------------------------------------------------------------

bool ClipboardBridge::apply_inbound_envelopes(bool apply) {
  for (;;) {
    auto payload = items_.inbound.try_receive();
    if (!payload) return payload.error() != core::platform::ReceiveError::Ended;
    // Drained even when not applied: the session core waits for room in this queue.
    if (apply) apply_envelope(*payload);
  }
}

void ClipboardBridge::apply_envelope(const core::session::ByteBuffer& payload) {
  auto envelope = core::wire::decode_clipboard_envelope(payload);
  if (!envelope) {
    log::debug(kProgramLogTarget, "clipboard: bad envelope",
               {{"error", envelope.error().display()}});
    return;
  }
  if (const auto* text = std::get_if<core::wire::ClipboardEnvelope::Text>(&envelope->value)) {
    auto decoded = core::util::base64_decode(text->bytes);
    if (!decoded || !text::is_valid_utf8(*decoded)) return;
    apply_remote_text(std::move(*decoded), "clipboard: set_text failed");
    return;
  }
  const auto& png = std::get<core::wire::ClipboardEnvelope::Png>(envelope->value);
  auto decoded = core::util::base64_decode(png.bytes);
  if (!decoded) return;
  const auto png_bytes = bytes_of(*decoded);
  auto size = read_png_size(png_bytes);
  if (!size) {
    log::debug(kProgramLogTarget, "clipboard: png decode failed", {{"error", size.error()}});
    return;
  }
  if (size->pixels() > kInboundImagePixelCap) {
    log::debug(kProgramLogTarget, "clipboard: dropping inbound image (over pixel cap)",
               {{"width", size->width}, {"height", size->height}, {"cap", kInboundImagePixelCap}});
    return;
  }
  auto image = decode_png_rgba(png_bytes);
  if (!image) {
    log::debug(kProgramLogTarget, "clipboard: png decode failed", {{"error", image.error()}});
    return;
  }
  if (auto written = clipboard_->write_image(*image); !written) {
    log::debug(kProgramLogTarget, "clipboard: set_image failed", {{"error", written.error()}});
  }
}

void ClipboardBridge::apply_server_cut_text() {
  while (auto text = items_.server_cut_rx->try_receive()) {
    apply_remote_text(std::move(*text), "clipboard: set_text (rfb) failed");
  }
}

void ClipboardBridge::apply_remote_text(std::string text, std::string_view failure_message) {
  if (text == last_applied_text_) return;
  if (auto written = clipboard_->write_text(text); !written) {
    log::debug(kProgramLogTarget, failure_message, {{"error", written.error()}});
    return;
  }
  last_applied_text_ = text;
  last_local_text_ = std::move(text);
}

// ---- local poll (local to workspace) ------------------------------------------------------------

void ClipboardBridge::poll_local_clipboard() {
  send_local_text();
  send_local_image();
}

void ClipboardBridge::send_local_text() {
  auto text = clipboard_->read_text();
  if (!text || text->empty() || *text == last_local_text_) return;
  std::string_view envelope_text = *text;
  if (text->size() > kClipboardPayloadCap) {
    log::debug(kProgramLogTarget, "clipboard: truncating outbound text",
               {{"len", text->size()}, {"cap", kClipboardPayloadCap}});
    envelope_text = text::shorten_utf8(*text, kClipboardPayloadCap);
  }
  try_send_envelope(items_.outbound,
                    core::wire::ClipboardEnvelope{core::wire::ClipboardEnvelope::Text{
                        core::util::base64_encode(envelope_text)}});
  if (items_.rfb) core::rfb::send_client_cut_text(*items_.rfb, *text);
  last_local_text_ = std::move(*text);
}

void ClipboardBridge::send_local_image() {
  auto image = clipboard_->read_image();
  if (!image) return;
  const std::uint64_t hash = fingerprint(image->pixels);
  if (hash == last_image_hash_ || !covers_image(*image)) return;
  const auto refuse = [](std::size_t png_len) {
    log::debug(kProgramLogTarget, "clipboard: dropping outbound image (over cap)",
               {{"len", png_len}, {"cap", kClipboardPayloadCap}});
  };
  // Refused again at every poll while it stays, as before, without encoding it again.
  if (last_refused_image_ && last_refused_image_->hash == hash) {
    refuse(last_refused_image_->png_len);
    return;
  }
  std::vector<std::uint8_t> png;
  if (!encode_png_(png, *image)) return;
  if (png.size() > kClipboardPayloadCap) {
    refuse(png.size());
    last_refused_image_ = RefusedImage{hash, png.size()};
    return;
  }
  const std::string_view png_bytes(reinterpret_cast<const char*>(png.data()), png.size());
  try_send_envelope(items_.outbound,
                    core::wire::ClipboardEnvelope{
                        core::wire::ClipboardEnvelope::Png{core::util::base64_encode(png_bytes)}});
  last_image_hash_ = hash;
}

// ---- paste requests -----------------------------------------------------------------------------

bool ClipboardBridge::holds_workspace_text() {
  if (!last_applied_text_) return false;
  auto text = clipboard_->read_text();
  return text && *text == *last_applied_text_;
}

void ClipboardBridge::serve_paste_request() {
  const TransferContext& context = *items_.file_paste_context;
  // What the workspace put on the local clipboard is never a list of local files to send
  // back to it, whatever targets its owner answers.
  std::optional<std::vector<std::string>> paths;
  if (!holds_workspace_text()) {
    std::optional<std::vector<std::string>> desktop_list;
    if (auto listed = clipboard_->read_file_list(); listed && !listed->empty()) {
      desktop_list = std::move(*listed);
    }
    paths = clipboard_copied_files(std::move(desktop_list));
  }
  if (!paths) {
    push_diag_line(*context.state, "clipboard-file: paste requested, no files on clipboard");
    return;
  }
  offer_clipboard_files(*paths, context, items_.outbound, format_list_sequence_);
}

// ---- the thread ---------------------------------------------------------------------------------

void clipboard_bridge_loop(ClipboardBridgeItems items, std::unique_ptr<LocalClipboard> clipboard) {
  ClipboardBridge bridge(std::move(items), std::move(clipboard), ClipboardBridge::Clock::now());
  while (bridge.run_round(ClipboardBridge::Clock::now())) {
    std::this_thread::sleep_for(kBridgeRoundPause);
  }
}

void clipboard_bridge_worker(ClipboardBridgeItems items) {
  pthread_setname_np(pthread_self(), "clipboard-sync");
  auto clipboard = open_local_clipboard();
  if (!clipboard) {
    log::warn(kProgramLogTarget, "clipboard: desktop clipboard failed to initialise",
              {{"error", clipboard.error()}});
    return;
  }
  clipboard_bridge_loop(std::move(items), std::move(*clipboard));
}

bool clipboard_thread_start(ClipboardBridgeItems items) {
  try {
    std::thread(clipboard_bridge_worker, std::move(items)).detach();
  } catch (const std::system_error& refused) {
    log::error(kProgramLogTarget, "clipboard: bridge thread not started",
               {{"error", refused.code().message()}});
    return false;
  }
  return true;
}

}  // namespace hollesmirn::native
