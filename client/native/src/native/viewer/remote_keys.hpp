#pragma once
// The keys the remote desktop holds down because of this viewer: the three modifiers and
// every other key whose press was sent. Each press gets exactly one release, whatever the
// modifiers did meanwhile, and what is still down when the viewer lets go of the keyboard
// (focus lost, a text field took the keys, the session screen ended) is released then.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/rfb/rfb_pump_stats.hpp"
#include "core/rfb/rfb_session.hpp"
#include "native/viewer/remote_input.hpp"
#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::native {

class RemoteKeys {
 public:
  RemoteKeys() = default;
  RemoteKeys(const RemoteKeys&) = delete;
  RemoteKeys& operator=(const RemoteKeys&) = delete;
  // Releases what is still held, through the attached session.
  ~RemoteKeys();

  // The session the keys belong to, for the releases when they go away; the first call wins.
  void attach(const core::rfb::RfbSession& session);

  // Sends Control_L, Shift_L and Alt_L where `wanted` differs from what was sent.
  void sync_modifiers(const window_input::Modifiers& wanted, RemoteInput& remote);

  // Sends the press of `keysym` for `key`; a repeat of a held key sends another press.
  void press(window_input::Key key, std::uint32_t keysym, RemoteInput& remote);
  // Sends the release for `key` when its press was sent: the keysym released, else nullopt.
  std::optional<std::uint32_t> release(window_input::Key key, RemoteInput& remote);
  // Every held key, last pressed first, then the modifiers.
  void release_all(RemoteInput& remote);

 private:
  struct HeldKey {
    window_input::Key key;
    std::uint32_t keysym;
  };

  window_input::Modifiers modifiers_;
  std::vector<HeldKey> held_;
  bool attached_ = false;
  core::rfb::InputQueue::Sender input_;
  std::shared_ptr<core::rfb::RfbPumpStats> stats_;
};

}  // namespace hollesmirn::native
