// The chat channel's messages: the exact outbound text and what each received payload shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_bounds.hpp"
#include "base/text/utf8.hpp"
#include "core/json/json_record.hpp"
#include "native/chat/chat_message.hpp"

namespace hollesmirn::native {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

system_clock::time_point at_ms(std::int64_t ms) {
  return system_clock::time_point(milliseconds(ms));
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ChatMessage, IsWrittenAsCompactJsonInItsFieldOrder) {
  const ChatContact ada{"addr:ada@corp.test", "Ada \"A\" L", "ada@corp.test",
                        ContactRoute::Internal};
  const OutboundChatMessage message = outbound_chat_message(
      ada, "say \"hi\" \\ \b\f\n\r\t\x01\x1f\x7f \u00e9\U0001F600", at_ms(1'700'000'000'123));
  const std::string expected =
      R"({"type":"chat_message","client_message_id":"native-1700000000123",)"
      R"("text":"say \"hi\" \\ \b\f\n\r\t\u0001\u001f)"
      "\x7f \u00e9\U0001F600"
      R"(","to":"ada@corp.test","to_display":"Ada \"A\" L","route":"internal",)"
      R"("sender_role":"client","audit_required":true})";
  const std::vector<std::uint8_t> written = encode_chat_message(message);
  EXPECT_EQ(std::string(written.begin(), written.end()), expected);

  const auto read_back = core::json::decode<OutboundChatMessage>(written);
  ASSERT_TRUE(read_back.has_value()) << read_back.error().message;
  EXPECT_EQ(*read_back, message);
}

TEST(ChatMessage, CarriesTheRouteWireValue) {
  const struct {
    ContactRoute route;
    std::string_view wire;
    std::string_view label;
  } cases[] = {{ContactRoute::Support, "support", "support"},
               {ContactRoute::Internal, "internal", "internal"},
               {ContactRoute::ExternalPolicyControlled, "external-policy-controlled", "external"}};
  for (const auto& c : cases) {
    const ChatContact contact{"addr:x@y", "X", "x@y", c.route};
    const auto written = encode_chat_message(outbound_chat_message(contact, "t", at_ms(5)));
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find(std::string(R"("route":")") + std::string(c.wire) + "\""),
              std::string::npos)
        << text;
    // The table is indexed by the enum's value, so the enum order and the table order must agree.
    EXPECT_EQ(kContactRouteWireValues[static_cast<std::size_t>(c.route)], c.wire);
    EXPECT_EQ(route_label(c.route), c.label);
  }
}

TEST(ChatMessage, IdCountsWholeMillisecondsSinceTheEpoch) {
  // Microseconds are truncated, not rounded: ...123'999 µs gives ...123 ms. A time before the
  // epoch gives "native-0".
  EXPECT_EQ(
      chat_message_id(system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'999))),
      "native-1700000000123");
  EXPECT_EQ(chat_message_id(at_ms(0)), "native-0");
  EXPECT_EQ(chat_message_id(at_ms(-5)), "native-0");
  // Within one millisecond two messages share their id: nothing else tells them apart.
  EXPECT_EQ(chat_message_id(system_clock::time_point(std::chrono::microseconds(42'100))),
            chat_message_id(system_clock::time_point(std::chrono::microseconds(42'900))));
}

// Missing or unusable fields fall back to "remote", "me" and "received chat message". A non-string
// "from" yields to "sender", and "sender_role" is used too. A repeated key keeps its last value.
// Non-objects, trailing data, invalid UTF-8 and the 200-deep nesting all give the fallback entry.
// The trailing true marks the entry as received.
TEST(ReceivedChat, EveryPayloadGivesOneEntryWithFixedTextsForWhatItLacks) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const struct {
    std::string payload;
    std::string from, to, text;
  } cases[] = {
      {R"({"text":"hi","sender":"agent"})", "agent", "me", "hi"},
      {R"({"from":7,"sender":"agent"})", "remote", "me", "received chat message"},
      {R"({"sender_role":"support","to":"ada","text":"x"})", "support", "ada", "x"},
      {R"({"sender":"s","from":"f"})", "f", "me", "received chat message"},
      {R"({"from":"a","to":null,"text":["x"]})", "a", "me", "received chat message"},
      {R"({"text":"a","text":"b"})", "remote", "me", "b"},
      {R"( {"text":"nested","x":{"y":[1,{"z":null}],"w":-1.5e3}} )"
       "\r\n\t",
       "remote", "me", "nested"},
      {R"({"text":"\u00e9\ud83d\ude00 \"q\""})", "remote", "me", "\u00e9\U0001F600 \"q\""},
      {"hello there", "remote", "me", "received chat message"},
      {"[1,2]", "remote", "me", "received chat message"},
      {R"("just a string")", "remote", "me", "received chat message"},
      {R"({"text":"hi"} x)", "remote", "me", "received chat message"},
      {R"({"text":"hi"}{})", "remote", "me", "received chat message"},
      {R"({"text":"open)", "remote", "me", "received chat message"},
      {"", "remote", "me", "received chat message"},
      {"{\"text\":\"bad \xff\"}", "remote", "me", "received chat message"},
      {R"({"text":"deep","x":)" + deep + "}", "remote", "me", "received chat message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 60));
    EXPECT_EQ(read_received_chat(bytes(c.payload)), (ChatEntry{c.from, c.to, c.text, true}));
  }
}

// The text is 4100 two-byte characters, cut to kMaxChatTextCharacters characters, which is twice
// that many bytes. Both names are cut to kKeptNameCharacters of their one-byte characters.
TEST(ReceivedChat, TextAndNamesAreCutInCharactersNotBytes) {
  std::string text;
  for (int i = 0; i < 4100; ++i) text += "\u00e9";
  const std::string name(300, 'n');
  const auto entry = read_received_chat(
      bytes(R"({"text":")" + text + R"(","from":")" + name + R"(","to":")" + name + "\"}"));
  EXPECT_EQ(text::utf8_character_count(entry.text), kMaxChatTextCharacters);
  EXPECT_EQ(entry.text, text.substr(0, 2 * kMaxChatTextCharacters));
  EXPECT_EQ(entry.from, name.substr(0, text::kKeptNameCharacters));
  EXPECT_EQ(entry.to, name.substr(0, text::kKeptNameCharacters));

  // The four-byte emoji counts as one character, so three characters span 1 + 2 + 4 bytes.
  EXPECT_EQ(text::first_utf8_characters("a\u00e9\U0001F600b", 3), "a\u00e9\U0001F600");
  EXPECT_EQ(text::first_utf8_characters("ab", 5), "ab");
  EXPECT_EQ(text::utf8_character_count("a\u00e9\U0001F600"), 3U);
}

}  // namespace
}  // namespace hollesmirn::native
