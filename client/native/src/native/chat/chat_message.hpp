#pragma once
// The chat channel's messages. Outbound: one compact JSON object per payload, written by
// the chat window. Inbound: whatever the workspace sends; every payload becomes one history
// entry, with fixed texts standing in for what it lacks.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/json/json_record.hpp"
#include "native/chat/chat_state.hpp"

namespace hollesmirn::native {

struct OutboundChatMessage {
  std::string type = "chat_message";
  std::string client_message_id;  // "native-{}" with the wall-clock milliseconds
  std::string text;
  std::string to;          // the contact's address
  std::string to_display;  // the contact's display name
  ContactRoute route = ContactRoute::ExternalPolicyControlled;
  std::string sender_role = "client";
  bool audit_required = true;

  friend bool operator==(const OutboundChatMessage&, const OutboundChatMessage&) = default;
};

// "native-{}": milliseconds since the Unix epoch, 0 before it.
[[nodiscard]] std::string chat_message_id(std::chrono::system_clock::time_point now);

[[nodiscard]] OutboundChatMessage outbound_chat_message(const ChatContact& contact,
                                                        std::string text,
                                                        std::chrono::system_clock::time_point now);

// The payload: the message's compact UTF-8 JSON text.
[[nodiscard]] std::vector<std::uint8_t> encode_chat_message(const OutboundChatMessage& message);

// The history entry of one received payload; never fails. The sender and recipient are kept to
// text::kKeptNameCharacters, the text to kMaxChatTextCharacters.
[[nodiscard]] ChatEntry read_received_chat(std::span<const std::uint8_t> payload);

}  // namespace hollesmirn::native

namespace hollesmirn::core::json {

template <>
struct Names<native::ContactRoute> {
  static constexpr auto names = native::kContactRouteWireValues;
};

template <>
struct Record<native::OutboundChatMessage> {
  using M = native::OutboundChatMessage;
  static constexpr std::string_view text = "struct OutboundChatMessage";
  static constexpr auto fields = std::tuple{
      json::field<&M::type>("type"),
      json::field<&M::client_message_id>("client_message_id"),
      json::field<&M::text>("text"),
      json::field<&M::to>("to"),
      json::field<&M::to_display>("to_display"),
      json::field<&M::route>("route"),
      json::field<&M::sender_role>("sender_role"),
      json::field<&M::audit_required>("audit_required"),
  };
};

}  // namespace hollesmirn::core::json
