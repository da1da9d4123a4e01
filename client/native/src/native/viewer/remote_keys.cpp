/*
 * Keeps track of which keys and modifiers the remote has been told are down. press records each
 * key once, together with the keysym sent. release sends the up event for that recorded keysym.
 * release_all lets go of every held key, then the modifiers. The destructor does the same over the
 * attached session's queue.
 */
#include "native/viewer/remote_keys.hpp"

#include <algorithm>
#include <string_view>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"

namespace hollesmirn::native {
namespace {

// Left-hand keysyms stand for Ctrl, Shift and Alt. The command modifier is never sent.
constexpr std::uint32_t kKeysymControlL = 0xffe3;
constexpr std::uint32_t kKeysymShiftL = 0xffe1;
constexpr std::uint32_t kKeysymAltL = 0xffe9;

void sync_modifier(bool wanted, bool sent, std::string_view message, std::uint32_t keysym,
                   RemoteInput& remote) {
  // Only a difference is sent: wanted true with sent false gives one key-down.
  if (wanted == sent) return;
  log::info(kProgramLogTarget, message, {{"down", wanted}});
  remote.key(keysym, wanted);
}

}  // namespace

RemoteKeys::~RemoteKeys() {
  // Nothing to do when never attached or when nothing is down. Otherwise a RemoteInput is built
  // from the stored sender and stats, without clipboard access.
  if (!attached_ || (held_.empty() && modifiers_ == window_input::Modifiers{})) return;
  RemoteInput remote(input_, stats_.get());
  release_all(remote);
}

void RemoteKeys::attach(const core::rfb::RfbSession& session) {
  // The first session stays attached; later calls change nothing.
  if (attached_) return;
  attached_ = true;
  input_ = session.input_tx;
  stats_ = session.stats;
}

void RemoteKeys::sync_modifiers(const window_input::Modifiers& wanted, RemoteInput& remote) {
  sync_modifier(wanted.ctrl, modifiers_.ctrl, "kbd: Ctrl", kKeysymControlL, remote);
  sync_modifier(wanted.shift, modifiers_.shift, "kbd: Shift", kKeysymShiftL, remote);
  sync_modifier(wanted.alt, modifiers_.alt, "kbd: Alt", kKeysymAltL, remote);
  // Stored as sent even when a send was dropped: a full queue is not retried.
  modifiers_ = wanted;
}

void RemoteKeys::press(window_input::Key key, std::uint32_t keysym, RemoteInput& remote) {
  // A repeated press sends another key-down but keeps the first record. Its release therefore
  // sends the keysym of the first press.
  remote.key(keysym, true);
  const bool held = std::any_of(held_.begin(), held_.end(),
                                [key](const HeldKey& entry) { return entry.key == key; });
  if (!held) held_.push_back({key, keysym});
}

std::optional<std::uint32_t> RemoteKeys::release(window_input::Key key, RemoteInput& remote) {
  const auto entry = std::find_if(held_.begin(), held_.end(),
                                  [key](const HeldKey& held) { return held.key == key; });
  // A key whose press was never sent gets no key-up.
  if (entry == held_.end()) return std::nullopt;
  const std::uint32_t keysym = entry->keysym;
  held_.erase(entry);
  remote.key(keysym, false);
  return keysym;
}

void RemoteKeys::release_all(RemoteInput& remote) {
  if (!held_.empty()) {
    log::info(kProgramLogTarget, "kbd: held keys released", {{"count", held_.size()}});
  }
  // Keys are released in the reverse of their pressing order, then every modifier through a sync
  // to none.
  for (auto entry = held_.rbegin(); entry != held_.rend(); ++entry) {
    remote.key(entry->keysym, false);
  }
  held_.clear();
  sync_modifiers({}, remote);
}

}  // namespace hollesmirn::native
