#pragma once
// The session's chat record: the contact list built at start-up, the composer's text and
// status line, the message history and the chosen contact. One per session, behind one
// mutex, shared by the receive task (appends received entries) and the chat window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/byte_queue.hpp"

namespace hollesmirn::native {

enum class ContactRoute : std::uint8_t { Support, Internal, ExternalPolicyControlled };

// Indexed by ContactRoute: the value sent as "route", and the label of the contact list.
inline constexpr std::array<std::string_view, 3> kContactRouteWireValues = {
    "support", "internal", "external-policy-controlled"};
inline constexpr std::array<std::string_view, 3> kContactRouteLabels = {"support", "internal",
                                                                        "external"};

[[nodiscard]] std::string_view route_label(ContactRoute route);

struct ChatContact {
  std::string id;  // "support", else "addr:" and the address
  std::string display_name;
  std::string address;
  ContactRoute route = ContactRoute::ExternalPolicyControlled;

  friend bool operator==(const ChatContact&, const ChatContact&) = default;
};

struct ChatEntry {
  std::string from;  // "me" for a sent message
  std::string to;    // for a sent message: the recipient's display name
  std::string text;
  bool incoming = false;

  friend bool operator==(const ChatEntry&, const ChatEntry&) = default;
};

// Longest message text, in characters (not bytes), each way.
inline constexpr std::size_t kMaxChatTextCharacters = 4000;
// The history keeps the newest entries only: a peer that keeps sending must not grow the
// client's memory (and every frame's drawing) without end.
inline constexpr std::size_t kMaxChatHistory = 2000;

using ChatContacts = std::vector<ChatContact>;

struct ChatFields {
  // Fixed for the session: a copy of the handle may be read after the lock is released.
  std::shared_ptr<const ChatContacts> contacts;
  std::string compose_text;
  std::deque<ChatEntry> messages;  // oldest first
  // Entries ever appended, so a reader can tell which are new: messages[i] is entry number
  // appended - messages.size() + i.
  std::uint64_t appended = 0;
  std::optional<std::string> status;
  std::size_t selected = 0;  // the built-in support contact comes first

  // Appends, dropping the oldest entry once the history is full.
  void append_message(ChatEntry entry);
  // The contact at `selected`, or null when that is no position in `contacts`.
  [[nodiscard]] const ChatContact* selected_contact() const;
};

class ChatState {
 public:
  [[nodiscard]] static std::shared_ptr<ChatState> create(std::vector<ChatContact> contacts);
  explicit ChatState(std::vector<ChatContact> contacts);
  ChatState(const ChatState&) = delete;
  ChatState& operator=(const ChatState&) = delete;

  // Access to the fields while the guard lives; hold it only for one short step.
  class Guard {
   public:
    ChatFields& operator*() const { return *fields_; }
    ChatFields* operator->() const { return fields_; }

   private:
    friend class ChatState;
    Guard(std::mutex& mutex, ChatFields& fields) : lock_(mutex), fields_(&fields) {}
    std::unique_lock<std::mutex> lock_;
    ChatFields* fields_;
  };

  [[nodiscard]] Guard lock() { return Guard(mutex_, fields_); }

 private:
  std::mutex mutex_;
  ChatFields fields_;
};

// The content of the session's chat slot.
struct ChatSlot {
  core::session::ByteQueue::Sender
      outbound;  // the chat channel's: one JSON text per entry, unchanged
  std::shared_ptr<ChatState> state;
};

}  // namespace hollesmirn::native
