#pragma once
// The clipboard bridge: one thread per session that keeps the local desktop clipboard and the
// workspace's clipboard in step. It applies what the workspace copies (envelopes on the
// clipboard channel, RFB server cut text) to the local clipboard, sends what the user copies
// locally (text Latin-1 carries also as RFB client cut text), and serves the user's requests
// to paste copied files. The local clipboard is read at the start and then, where the window
// system tells of changes (X11 with XFixes), only after one, else every 750 ms; at most every
// 750 ms either way. Between rounds the thread sleeps until something is there to do: an item
// or the end on its queues or a paste request (through its wake), the clipboard's word of a
// change, or a timed read or image. It ends once the session's clipboard channel has closed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/broker/session_control.hpp"
#include "core/platform/thread_wake.hpp"
#include "core/rfb/rfb_session.hpp"
#include "core/session/session_core.hpp"
#include "native/clipboard/local_clipboard.hpp"
#include "native/clipboard/png_encode.hpp"
#include "native/clipboard/text_fingerprint.hpp"
#include "native/transfer/transfer_context.hpp"

namespace hollesmirn::native {

// Largest text or PNG file sent in one envelope, before Base64.
inline constexpr std::size_t kClipboardPayloadCap = 1048576;
// Largest image taken from the workspace, and read from the local clipboard, in pixels
// (128 MiB decoded): a small PNG can announce gigabytes of pixels, so its header is read and
// checked before it is decoded.
inline constexpr std::uint64_t kInboundImagePixelCap = 32u << 20;
// Pixels of the workspace's images checked a second, on average; up to a whole image at the
// cap at once. An image over the budget waits for it, and only the latest one waits.
inline constexpr std::uint64_t kInboundImagePixelsPerSecond = 8u << 20;
// A payload, text or image at least this large is followed by giving freed memory back.
inline constexpr std::size_t kLargeClipboardBytes = 1048576;
// The shortest time between two reads of the local clipboard, and the poll's period where
// the clipboard tells nothing of its changes.
inline constexpr std::chrono::milliseconds kLocalPollInterval{750};
// The rounds' period without a wake, which alone tells of the queues and the paste requests.
inline constexpr std::chrono::milliseconds kBridgeRoundPause{150};

// What the session start-up hands the bridge.
struct ClipboardBridgeItems {
  // Only with both clipboard_paste_in and file_upload.
  std::optional<TransferContext> file_paste_context;
  // Only with clipboard_copy_out.
  std::optional<core::rfb::CutTextQueue::Receiver> server_cut_rx;
  // The clipboard channel's queues: one JSON message per entry.
  core::session::ByteQueue::Receiver inbound;
  core::session::ByteQueue::Sender outbound;
  std::shared_ptr<core::rfb::RfbSession> rfb;
  core::broker::SharedFlag paste_requested;
  // Woken with every paste request; the bridge has its queues wake it too. Without one (or
  // its descriptor) the bridge looks every 150 ms.
  std::shared_ptr<core::platform::ThreadWake> wake;
  // The bridge works only while this is set; null counts as set.
  core::broker::SharedFlag clipboard_sync;
  bool clipboard_copy_out = false;
  bool clipboard_paste_in = false;
};

class ClipboardBridge {
 public:
  using Clock = std::chrono::steady_clock;
  // Turns a local image into the PNG file sent for it.
  using PngEncoder =
      std::function<Expected<void, std::string>(std::vector<std::uint8_t>&, const RgbaImage&)>;

  ClipboardBridge(ClipboardBridgeItems items, std::unique_ptr<LocalClipboard> clipboard,
                  Clock::time_point start, PngEncoder encode = encode_png);

  // One round of the loop at `now`; false once the inbound channel has closed, when the
  // session is over.
  [[nodiscard]] bool run_round(Clock::time_point now);
  // How long after `now` the next round is due of itself; none when only a wake or the
  // clipboard's word of a change brings it.
  [[nodiscard]] std::optional<Clock::duration> time_to_next_round(Clock::time_point now) const;
  // Sleeps until the next round: its time, a wake, or the clipboard's word of a change.
  void wait_for_next_round();

 private:
  // False once the inbound queue has ended.
  [[nodiscard]] bool apply_inbound_envelopes(bool apply);
  void apply_envelope(const core::session::ByteBuffer& payload);
  void take_workspace_png(std::string png);
  // The waiting image of the workspace onto the local clipboard, once the budget allows.
  void apply_waiting_image(Clock::time_point now);
  void apply_server_cut_text();
  // Text from the workspace onto the local clipboard, unless it was the last applied.
  void apply_remote_text(std::string text, const TextFingerprint& fingerprint,
                         std::string_view failure_message);
  void poll_local_clipboard();
  void send_local_text();
  void send_local_image();
  // The local clipboard still holds the text last written there from the workspace.
  [[nodiscard]] bool holds_workspace_text();
  void serve_paste_request();
  // Something of at least kLargeClipboardBytes went through this round.
  void note_size(std::size_t bytes);

  // A local image whose PNG was over the cap: not encoded again while it stays unchanged.
  struct RefusedImage {
    std::uint64_t hash = 0;
    std::size_t png_len = 0;
  };
  // The PNG file last read from the local clipboard, and the fingerprint of its pixels (none
  // when it has more than the cap): an unchanged file is not decoded again.
  struct ReadImage {
    std::uint64_t png_hash = 0;
    std::optional<std::uint64_t> pixel_hash;
  };
  // A workspace image waiting for the decoding budget.
  struct WaitingImage {
    std::string png;
    std::uint64_t pixels = 0;
  };
  // Pixels that may be decoded now: refilled over time up to one image at the cap.
  struct PixelBudget {
    double pixels = static_cast<double>(kInboundImagePixelCap);
    Clock::time_point refilled;
    // The pixels there at `now`, refilled since the last take.
    [[nodiscard]] double at(Clock::time_point now) const;
    [[nodiscard]] bool take(std::uint64_t wanted, Clock::time_point now);
    // How long after `now` `wanted` pixels are there; zero when they are now.
    [[nodiscard]] Clock::duration time_to(std::uint64_t wanted, Clock::time_point now) const;
  };

  ClipboardBridgeItems items_;
  std::unique_ptr<LocalClipboard> clipboard_;
  PngEncoder encode_png_;
  // Fingerprints, not the texts: a peer's cut text may be 16 MiB.
  std::optional<TextFingerprint> last_applied_text_;
  std::optional<TextFingerprint> last_local_text_;
  std::optional<std::uint64_t> last_image_hash_;
  std::optional<RefusedImage> last_refused_image_;
  std::optional<ReadImage> last_read_image_;
  // The PNG file last written from the workspace: read back, it is not sent to it again.
  std::optional<std::uint64_t> workspace_png_hash_;
  std::optional<WaitingImage> waiting_image_;
  PixelBudget image_budget_;
  bool large_round_ = false;
  Clock::time_point last_poll_;
  // The local clipboard may hold something not read yet: at the start, after its word of a
  // change, and always for a clipboard that tells nothing.
  bool local_change_ = true;
  std::uint64_t format_list_sequence_ = 0;
};

// The thread body: opens the desktop clipboard (a WARN and the end when it cannot) and runs
// rounds until the session is over.
void clipboard_bridge_worker(ClipboardBridgeItems items);
// The same with a given clipboard, for a chosen desktop.
void clipboard_bridge_loop(ClipboardBridgeItems items, std::unique_ptr<LocalClipboard> clipboard);

// Starts the worker on a detached thread; false (and an ERROR line) when the system refuses
// a thread.
[[nodiscard]] bool clipboard_thread_start(ClipboardBridgeItems items);

}  // namespace hollesmirn::native
