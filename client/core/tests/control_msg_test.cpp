// Control-channel messages: the exact bytes the client sends, and every variant both ways.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/wire/control_msg.hpp"

namespace hollesmirn::core::wire {
namespace {

// Only sid and cap are set; every other Hello member keeps its default.
Hello hello_for(std::string sid, std::string cap) {
  Hello hello;
  hello.sid = std::move(sid);
  hello.cap = std::move(cap);
  return hello;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Views the string's characters as bytes without copying; the string must outlive the call.
json::JsonResult<ControlMsg> decode_text(std::string_view text) {
  return decode_control_msg(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(ControlMsg, ClientHelloIsExactlyTheseBytes) {
  const std::string hello = text_of(encode_control_msg(hello_for("S1", "C1")));
  // Pinning the exact bytes also pins the defaults: ver 1, the zrle encoder and the default client
  // preferences.
  EXPECT_EQ(
      hello,
      R"({"type":"hello","sid":"S1","cap":"C1","ver":1,"encoder_preference":"zrle",)"
      R"("client_preferences":{"header_mode":"visible","transfer_drawer_auto_open":true,)"
      R"("transfer_drawer_auto_close_ms":1200,"popout_first":false,"client_instruction":""}})");
  EXPECT_EQ(hello.size(), 236u);
  EXPECT_EQ(text_of(encode_control_msg(Ping{.n = 7, .ts_us = 5})),
            R"({"type":"ping","n":7,"ts_us":5})");
}

TEST(ControlMsg, EveryVariantRoundTrips) {
  Welcome welcome;
  // The width is the largest 32-bit value, so the encoder and reader must handle the full unsigned
  // range.
  welcome.geometry = {4294967295u, 1080};
  welcome.channels = {0, 1, 2, 3, 4, 8, 9, 255};
  welcome.abilities.print = true;
  welcome.abilities.client_download_metadata = true;
  welcome.encoder_preference = EncoderPreference::Av1;
  welcome.client_preferences = {.header_mode = HeaderMode::Hidden,
                                .transfer_drawer_auto_open = false,
                                .transfer_drawer_auto_close_ms = 0,
                                .popout_first = true,
                                .client_instruction = "line\n\"two\" é"};
  welcome.ice_servers = {
      {.urls = {"stun:a", "turn:b"},
       .username = "u",
       .credential = "",
       .credential_type = CredentialType::Oauth,
       .expires_at_unix = 0},
      {},
  };
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The U+0001 control character in sid must be written escaped and read back to the same byte.
  Hello hello = hello_for("s\u0001", "c");
  hello.ver = 255;
  hello.encoder_preference = EncoderPreference::H264;
  // One message of each variant: Hello, Welcome in both a full and a default form, Ping at its
  // maximum values, Pong and Disconnect.
  const ControlMsg messages[] = {
      hello,
      welcome,
      Welcome{},
      Ping{.n = max, .ts_us = max},
      Pong{.n = 0, .ts_us = 1},
      Disconnect{.reason = "busy"},
  };
  for (const auto& message : messages) {
    const auto bytes = encode_control_msg(message);
    auto back = decode_control_msg(bytes);
    // On failure, both the reader's error text and the encoded bytes are printed.
    ASSERT_TRUE(back) << back.error().display() << " for " << text_of(bytes);
    EXPECT_EQ(*back, message) << text_of(bytes);
  }
  // An empty list of ICE servers leaves no member; every ability is written.
  const std::string empty = text_of(encode_control_msg(Welcome{}));
  EXPECT_EQ(empty.find("ice_servers"), std::string::npos);
  EXPECT_NE(empty.find(R"("client_download_metadata":false)"), std::string::npos);
}

TEST(ControlMsg, ReadsTheTagAnywhereAndSkipsOtherMembers) {
  // The type tag may come last. Members can appear in any order, and an unknown member holding
  // nested values is skipped.
  auto pong = decode_text(R"({"ts_us":5,"n":9,"extra":[1,{}],"type":"pong"})");
  ASSERT_TRUE(pong) << pong.error().display();
  EXPECT_EQ(std::get<Pong>(*pong), (Pong{.n = 9, .ts_us = 5}));
  auto hello = decode_text(R"({"type":"hello","sid":"S","cap":"C","ver":1,"n":3})");
  ASSERT_TRUE(hello);
  // A Hello without client_preferences gets the defaults, and a member of another variant ("n") is
  // ignored.
  EXPECT_EQ(std::get<Hello>(*hello).client_preferences, ClientPreferences{});
  // The array form gives the tag and then the members by position; abilities absent from it take
  // their defaults.
  auto welcome = decode_text(R"(["welcome",[1,2],[]])");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(std::get<Welcome>(*welcome).abilities, Abilities{});
}

}  // namespace
}  // namespace hollesmirn::core::wire
