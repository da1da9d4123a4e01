#pragma once
// The record of one live session, shared by the connect task, the session start-up, the
// watchdog, the capability refresh, the clipboard bridge and the user interface.
// Holds the bearer token and the capability: no log formatter.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/broker/broker_bodies.hpp"
#include "core/platform/task_latch.hpp"
#include "core/platform/thread_wake.hpp"
#include "core/util/attachment.hpp"

namespace hollesmirn::core::broker {

// One flag that a thread can hold without the rest of the record.
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// What a side-channel service of the program leaves for the screens: written once by the
// session start-up, read afterwards; each guarded by its own mutex.
template <typename Slot>
class SessionSlot {
 public:
  void install(util::Attachment<Slot> content) {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
  }
  // A share of the content; null while the slot is empty.
  [[nodiscard]] auto get() const {
    std::lock_guard lock(mutex_);
    return content_.get();
  }
  [[nodiscard]] bool empty() const {
    std::lock_guard lock(mutex_);
    return content_.empty();
  }

 private:
  mutable std::mutex mutex_;
  util::Attachment<Slot> content_;
};

class SessionControl {
 public:
  // `server` is kept exactly as the sign-in had it (trailing slashes too).
  [[nodiscard]] static std::shared_ptr<SessionControl> create(std::string server,
                                                              std::string bearer,
                                                              SessionResponseBody credentials) {
    return std::make_shared<SessionControl>(std::move(server), std::move(bearer),
                                            std::move(credentials));
  }
  SessionControl(std::string server_address, std::string bearer_token, SessionResponseBody initial)
      : server(std::move(server_address)),
        bearer(std::move(bearer_token)),
        credentials_(std::move(initial)) {}
  SessionControl(const SessionControl&) = delete;
  SessionControl& operator=(const SessionControl&) = delete;

  const std::string server;
  const std::string bearer;

  [[nodiscard]] SessionResponseBody credentials() const {
    std::lock_guard lock(credentials_mutex_);
    return credentials_;
  }
  void replace_credentials(SessionResponseBody next) {
    std::lock_guard lock(credentials_mutex_);
    credentials_ = std::move(next);
  }

  // Set by the user's disconnect, by a refused refresh and once the session has ended, always
  // through request_stop(); ends the capability refresh.
  const SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  // Set with `stop`: what the session's stop task awaits, so nothing polls the flag.
  const platform::TaskLatch stop_asked;
  // Set when the end of the session was asked for; the watchdog then stays silent.
  const SharedFlag closing = std::make_shared<std::atomic<bool>>(false);
  // The clipboard bridge works only while this is set; nothing clears it.
  const SharedFlag clipboard_sync = std::make_shared<std::atomic<bool>>(true);
  // A request to paste local files, served once by the clipboard bridge.
  const SharedFlag paste_requested = std::make_shared<std::atomic<bool>>(false);
  // The clipboard bridge sleeps until this wakes it (or its clipboard changes, or it has
  // something timed to do): a paste request, and the items and end of its queues, wake it.
  const std::shared_ptr<platform::ThreadWake> clipboard_wake =
      std::make_shared<platform::ThreadWake>();

  // Asks the session to end, from any thread.
  void request_stop() const {
    stop->store(true);
    platform::TaskLatch(stop_asked).set();  // a copy shares the latch
  }

  // Asks the clipboard bridge to paste local files, from any thread.
  void request_paste() const {
    paste_requested->store(true);
    clipboard_wake->wake();
  }

  // Reads and clears the paste request in one step.
  [[nodiscard]] bool take_paste_request() const { return paste_requested->exchange(false); }

  // The file transfers', the print dialog's and the chat window's ends of their channels, and
  // what of the side channels works on this computer; the program binds each tag to its type.
  struct TransferTag;
  struct PrintTag;
  struct ChatTag;
  struct LocalServicesTag;
  SessionSlot<TransferTag> transfer;
  SessionSlot<PrintTag> print;
  SessionSlot<ChatTag> chat;
  SessionSlot<LocalServicesTag> local_services;

 private:
  mutable std::mutex credentials_mutex_;
  SessionResponseBody credentials_;
};

}  // namespace hollesmirn::core::broker
