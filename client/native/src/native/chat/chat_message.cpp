/*
 * Builds outbound chat messages and reads inbound ones. An outbound message takes its recipient
 * and route from a contact and its id from the wall clock, and is encoded through its JSON record
 * description. An inbound payload is scanned for a few known members. A payload that is not one
 * JSON object, or lacks those members, still gives an entry, with fixed fallback texts. Every text
 * is kept within a character bound.
 */
#include "native/chat/chat_message.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/text/text_bounds.hpp"
#include "base/text/utf8.hpp"
#include "core/json/json_scanner.hpp"

namespace hollesmirn::native {
namespace {

constexpr std::string_view kFallbackText = "received chat message";
constexpr std::string_view kFallbackSender = "remote";
constexpr std::string_view kFallbackRecipient = "me";

// A member the reader looks for: whether the object has it, and its text when a string.
struct LooseMember {
  bool present = false;
  std::optional<std::string> text;
};

struct ReceivedMembers {
  LooseMember text, from, sender, sender_role, to;

  // Unknown keys give null, so their values are skipped without being read.
  LooseMember* named(std::string_view key) {
    if (key == "text") return &text;
    if (key == "from") return &from;
    if (key == "sender") return &sender;
    if (key == "sender_role") return &sender_role;
    if (key == "to") return &to;
    return nullptr;
  }
};

// The members of a payload that is one JSON object (white space may follow it); none for
// anything else. A key given twice counts with its last value, as ordinary JSON readers do.
std::optional<ReceivedMembers> read_object(std::span<const std::uint8_t> payload) {
  core::json::Scanner s(payload, core::json::Scanner::Mode::Text);
  if (s.peek_non_ws() != '{') return std::nullopt;
  if (!s.enter()) return std::nullopt;
  s.bump();
  ReceivedMembers members;
  bool first = true;
  std::string scratch;
  for (;;) {
    auto key = s.next_key(first, scratch);
    // Any scanner failure discards what was read so far, so a malformed payload gives only the
    // fallbacks.
    if (!key) return std::nullopt;
    if (!*key) break;
    LooseMember* member = members.named(**key);
    if (!s.expect_colon()) return std::nullopt;
    // Only string values of known keys are read. A known key with any other value is marked
    // present with no text, which still lets it decide the sender.
    if (member != nullptr && s.peek_non_ws() == '"') {
      std::string value;
      if (!s.read_string_into(value)) return std::nullopt;
      *member = LooseMember{true, std::move(value)};
      continue;
    }
    if (!s.skip_value(true)) return std::nullopt;
    if (member != nullptr) *member = LooseMember{true, std::nullopt};
  }
  s.bump();  // the closing brace, already seen
  s.leave();
  // Rejects anything but white space after the closing brace.
  if (!s.finish()) return std::nullopt;
  return members;
}

std::string bounded(std::string_view text, std::size_t characters) {
  return std::string(text::first_utf8_characters(text, characters));
}

std::string sender_of(const ReceivedMembers& members) {
  // The first key present decides, even when its value is no string.
  for (const LooseMember* member : {&members.from, &members.sender, &members.sender_role}) {
    if (member->present) {
      // {"from": 5, "sender": "Ann"} gives "remote", not "Ann", because "from" is present first.
      return bounded(member->text.value_or(std::string(kFallbackSender)),
                     text::kKeptNameCharacters);
    }
  }
  return std::string(kFallbackSender);
}

}  // namespace

std::string chat_message_id(std::chrono::system_clock::time_point now) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Times before the epoch give "native-0".
  return fmt::format("native-{}", since_epoch > 0 ? since_epoch : 0);
}

OutboundChatMessage outbound_chat_message(const ChatContact& contact, std::string text,
                                          std::chrono::system_clock::time_point now) {
  OutboundChatMessage message;
  message.client_message_id = chat_message_id(now);
  message.text = std::move(text);
  message.to = contact.address;
  message.to_display = contact.display_name;
  message.route = contact.route;
  return message;
}

std::vector<std::uint8_t> encode_chat_message(const OutboundChatMessage& message) {
  return core::json::encode(message);
}

ChatEntry read_received_chat(std::span<const std::uint8_t> payload) {
  ChatEntry entry{std::string(kFallbackSender), std::string(kFallbackRecipient),
                  std::string(kFallbackText), true};
  const std::optional<ReceivedMembers> members = read_object(payload);
  if (members) {
    entry.from = sender_of(*members);
    // A recipient that is missing or not a string keeps "me".
    if (members->to.text) entry.to = bounded(*members->to.text, text::kKeptNameCharacters);
    if (members->text.text) entry.text = *members->text.text;
  }
  // The bound applies to the fallback text as well as to received text.
  entry.text = bounded(entry.text, kMaxChatTextCharacters);
  return entry;
}

}  // namespace hollesmirn::native
