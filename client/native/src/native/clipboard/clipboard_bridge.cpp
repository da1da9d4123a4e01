#include "native/clipboard/clipboard_bridge.hpp"

// Sections: inbound (workspace to local); local poll (local to workspace); paste requests;
// the thread.

#include <malloc.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log/log.hpp"
#include "base/text/utf8.hpp"
#include "core/rfb/rfb_text.hpp"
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

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::uint64_t fingerprint(std::span<const std::uint8_t> bytes) {
  return std::hash<std::string_view>{}(text_of(bytes));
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
      image_budget_{.refilled = start},
      last_poll_(start - kLocalPollInterval) {}

bool ClipboardBridge::run_round(Clock::time_point now) {
  const bool in_sync = !items_.clipboard_sync || items_.clipboard_sync->load();
  // Taken every round, so the word of a change does not keep the next sleep short.
  if (clipboard_->take_change()) local_change_ = true;
  const bool open = apply_inbound_envelopes(in_sync && items_.clipboard_copy_out);
  if (in_sync) {
    if (items_.server_cut_rx) apply_server_cut_text();
    apply_waiting_image(now);
    if (items_.clipboard_paste_in && local_change_ && now - last_poll_ >= kLocalPollInterval) {
      last_poll_ = now;
      // A clipboard that tells nothing may change at any time.
      local_change_ = clipboard_->change_descriptor() < 0;
      poll_local_clipboard();
    }
  }
  if (items_.paste_requested && items_.paste_requested->exchange(false) &&
      items_.file_paste_context) {
    serve_paste_request();
  }
  if (std::exchange(large_round_, false)) {
    // Megabytes just freed stay with the allocator otherwise, for the whole session.
    malloc_trim(0);
  }
  return open;
}

std::optional<ClipboardBridge::Clock::duration> ClipboardBridge::time_to_next_round(
    Clock::time_point now) const {
  const bool in_sync = !items_.clipboard_sync || items_.clipboard_sync->load();
  // Nothing would tell of the queues, of a paste request or of the return of the sync.
  if (!items_.wake || items_.wake->descriptor() < 0 || !in_sync) return kBridgeRoundPause;
  std::optional<Clock::duration> due;
  const auto sooner = [&due](Clock::duration wait) {
    wait = std::max(wait, Clock::duration::zero());
    if (!due || wait < *due) due = wait;
  };
  if (items_.clipboard_paste_in && local_change_) sooner(last_poll_ + kLocalPollInterval - now);
  if (waiting_image_) sooner(image_budget_.time_to(waiting_image_->pixels, now));
  return due;
}

void ClipboardBridge::wait_for_next_round() {
  const std::shared_ptr<core::platform::ThreadWake> wake = items_.wake;
  if (wake) {
    const auto woken = [wake] { wake->wake(); };
    items_.inbound.on_next_arrival(woken);
    if (items_.server_cut_rx) items_.server_cut_rx->on_next_arrival(woken);
  }
  int timeout_ms = -1;
  if (const auto due = time_to_next_round(Clock::now())) {
    // Rounded up: a round woken a little early would find nothing due and sleep again at once.
    timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due).count());
  }
  // A clipboard that tells nothing, and a missing wake, give -1, which poll leaves out.
  std::array<pollfd, 2> watched = {pollfd{clipboard_->change_descriptor(), POLLIN, 0},
                                   pollfd{wake ? wake->descriptor() : -1, POLLIN, 0}};
  (void)poll(watched.data(), watched.size(), timeout_ms);
  if (wake) wake->clear();
}

void ClipboardBridge::note_size(std::size_t bytes) {
  if (bytes >= kLargeClipboardBytes) large_round_ = true;
}

// ---- inbound (workspace to local) ---------------------------------------------------------------

bool ClipboardBridge::apply_inbound_envelopes(bool apply) {
  for (;;) {
    auto payload = items_.inbound.try_receive();
    if (!payload) return payload.error() != core::platform::ReceiveError::Ended;
    note_size(payload->size());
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
    const TextFingerprint print = fingerprint_text(*decoded);
    apply_remote_text(std::move(*decoded), print, "clipboard: set_text failed");
    return;
  }
  const auto& png = std::get<core::wire::ClipboardEnvelope::Png>(envelope->value);
  auto decoded = core::util::base64_decode(png.bytes);
  if (!decoded) return;
  take_workspace_png(std::move(*decoded));
}

void ClipboardBridge::take_workspace_png(std::string png) {
  // Nothing is decoded for a clipboard that could not hold the image.
  if (!clipboard_->takes_images()) {
    log::debug(kProgramLogTarget, "clipboard: set_image failed",
               {{"error", "the local clipboard takes no images"}});
    return;
  }
  auto size = read_png_size(bytes_of(png));
  if (!size) {
    log::debug(kProgramLogTarget, "clipboard: png decode failed", {{"error", size.error()}});
    return;
  }
  if (size->pixels() > kInboundImagePixelCap) {
    log::debug(kProgramLogTarget, "clipboard: dropping inbound image (over pixel cap)",
               {{"width", size->width}, {"height", size->height}, {"cap", kInboundImagePixelCap}});
    return;
  }
  // The latest copy wins: an image still waiting is replaced.
  waiting_image_ = WaitingImage{std::move(png), size->pixels()};
}

double ClipboardBridge::PixelBudget::at(Clock::time_point now) const {
  const std::chrono::duration<double> elapsed = now - refilled;
  return std::min(static_cast<double>(kInboundImagePixelCap),
                  pixels + elapsed.count() * static_cast<double>(kInboundImagePixelsPerSecond));
}

bool ClipboardBridge::PixelBudget::take(std::uint64_t wanted, Clock::time_point now) {
  pixels = at(now);
  refilled = now;
  if (pixels < static_cast<double>(wanted)) return false;
  pixels -= static_cast<double>(wanted);
  return true;
}

ClipboardBridge::Clock::duration ClipboardBridge::PixelBudget::time_to(
    std::uint64_t wanted, Clock::time_point now) const {
  const double missing = static_cast<double>(wanted) - at(now);
  if (missing <= 0) return Clock::duration::zero();
  return std::chrono::ceil<Clock::duration>(
      std::chrono::duration<double>(missing / static_cast<double>(kInboundImagePixelsPerSecond)));
}

void ClipboardBridge::apply_waiting_image(Clock::time_point now) {
  if (!waiting_image_ || !image_budget_.take(waiting_image_->pixels, now)) return;
  const std::string png = std::move(waiting_image_->png);
  waiting_image_.reset();
  note_size(png.size());
  // Decoded row by row into one row's room: the clipboard takes the file as it came, and
  // only a file that decodes whole goes there.
  if (auto checked = check_png_decodes(bytes_of(png)); !checked) {
    log::debug(kProgramLogTarget, "clipboard: png decode failed", {{"error", checked.error()}});
    return;
  }
  if (auto written = clipboard_->write_png(bytes_of(png)); !written) {
    log::debug(kProgramLogTarget, "clipboard: set_image failed", {{"error", written.error()}});
    return;
  }
  workspace_png_hash_ = fingerprint(bytes_of(png));
}

void ClipboardBridge::apply_server_cut_text() {
  // Only the latest of the texts waiting reaches the clipboard: each may be 32 MiB, and the
  // older ones would only be replaced at once.
  std::optional<std::string> latest;
  while (auto text = items_.server_cut_rx->try_receive()) {
    note_size(text->size());
    latest = std::move(*text);
  }
  if (!latest) return;
  const TextFingerprint print = fingerprint_text(*latest);
  // The RFB copy of the text the local clipboard holds, whole, from an envelope or from here:
  // taking it would only turn characters into "?".
  if (last_local_text_ && print.same_latin1_copy(*last_local_text_)) return;
  apply_remote_text(std::move(*latest), print, "clipboard: set_text (rfb) failed");
}

void ClipboardBridge::apply_remote_text(std::string text, const TextFingerprint& print,
                                        std::string_view failure_message) {
  if (last_applied_text_ && print.same_text(*last_applied_text_)) return;
  if (auto written = clipboard_->write_text(std::move(text)); !written) {
    log::debug(kProgramLogTarget, failure_message, {{"error", written.error()}});
    return;
  }
  last_applied_text_ = print;
  last_local_text_ = print;
  // A text copied after an image that still waits is the newer copy.
  waiting_image_.reset();
}

// ---- local poll (local to workspace) ------------------------------------------------------------

void ClipboardBridge::poll_local_clipboard() {
  send_local_text();
  send_local_image();
}

void ClipboardBridge::send_local_text() {
  auto text = clipboard_->read_text();
  if (!text || text->empty()) return;
  note_size(text->size());
  if (last_local_text_ && is_text_of(*text, *last_local_text_)) return;
  std::string_view envelope_text = *text;
  if (text->size() > kClipboardPayloadCap) {
    log::debug(kProgramLogTarget, "clipboard: truncating outbound text",
               {{"len", text->size()}, {"cap", kClipboardPayloadCap}});
    envelope_text = text::shorten_utf8(*text, kClipboardPayloadCap);
  }
  try_send_envelope(items_.outbound,
                    core::wire::ClipboardEnvelope{core::wire::ClipboardEnvelope::Text{
                        core::util::base64_encode(envelope_text)}});
  // The envelope carries the text whole; its RFB copy would replace it on the workspace's
  // desktop with "?" for every character Latin-1 lacks.
  if (items_.rfb && core::rfb::latin1_carries(*text)) {
    core::rfb::send_client_cut_text(*items_.rfb, *text);
  }
  last_local_text_ = fingerprint_text(*text);
}

void ClipboardBridge::send_local_image() {
  auto png = clipboard_->read_png();
  if (!png) return;
  note_size(png->size());
  const std::uint64_t png_hash = fingerprint(*png);
  if (png_hash == workspace_png_hash_) return;
  std::optional<RgbaImage> image;
  const auto decode = [&]() -> bool {
    auto size = read_png_size(*png);
    if (!size) return false;
    if (size->pixels() > kInboundImagePixelCap) return true;
    auto decoded = decode_png_rgba(*png);
    if (!decoded) return false;
    note_size(decoded->pixels.size());
    image = std::move(*decoded);
    return true;
  };
  if (!last_read_image_ || last_read_image_->png_hash != png_hash) {
    if (!decode()) return;
    last_read_image_ = ReadImage{png_hash, std::nullopt};
    if (image) last_read_image_->pixel_hash = fingerprint(image->pixels);
  }
  if (!last_read_image_->pixel_hash) {
    log::debug(kProgramLogTarget, "clipboard: dropping outbound image (over pixel cap)",
               {{"cap", kInboundImagePixelCap}});
    return;
  }
  const std::uint64_t hash = *last_read_image_->pixel_hash;
  if (hash == last_image_hash_) return;
  const auto refuse = [](std::size_t png_len) {
    log::debug(kProgramLogTarget, "clipboard: dropping outbound image (over cap)",
               {{"len", png_len}, {"cap", kClipboardPayloadCap}});
  };
  // Refused again at every poll while it stays, as before, without encoding it again.
  if (last_refused_image_ && last_refused_image_->hash == hash) {
    refuse(last_refused_image_->png_len);
    return;
  }
  // Known by its file, but neither sent nor refused (its encoding failed): decoded again.
  if (!image && (!decode() || !image)) return;
  if (!covers_image(*image)) return;
  std::vector<std::uint8_t> encoded;
  if (!encode_png_(encoded, *image)) return;
  if (encoded.size() > kClipboardPayloadCap) {
    refuse(encoded.size());
    last_refused_image_ = RefusedImage{hash, encoded.size()};
    return;
  }
  try_send_envelope(items_.outbound,
                    core::wire::ClipboardEnvelope{core::wire::ClipboardEnvelope::Png{
                        core::util::base64_encode(text_of(encoded))}});
  last_image_hash_ = hash;
}

// ---- paste requests -----------------------------------------------------------------------------

bool ClipboardBridge::holds_workspace_text() {
  if (!last_applied_text_) return false;
  auto text = clipboard_->read_text();
  return text && is_text_of(*text, *last_applied_text_);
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
  while (bridge.run_round(ClipboardBridge::Clock::now())) bridge.wait_for_next_round();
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
