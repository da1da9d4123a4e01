// A peer's reason or bad value is kept short wherever the core turns it into a text: the
// workspace's refusal before the Welcome, a Welcome the decoder refuses, the RFB server's
// reason.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "base/text/bounded_text.hpp"
#include "core/rfb/rfb_error.hpp"
#include "core/session/control_channel.hpp"

namespace hollesmirn::core::session {
namespace {

// The returned view borrows the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The UTF-8 bytes of "…" marking a cut text.
const std::string kEllipsis = "\xE2\x80\xA6";

TEST(PeerReasonBounds, LongPeerTextsAreCutWithAnEllipsis) {
  // 1 MiB of 'r', far past any kept length.
  const std::string long_text(std::size_t{1} << 20, 'r');
  const struct {
    const char* what;
    std::string payload;
    WelcomeStep::Kind kind;
    std::string expected_start;
    std::size_t at_most;
  } cases[] = {
      {"a refusal's reason", R"({"type":"disconnect","reason":")" + long_text + "\"}",
       WelcomeStep::Kind::Disconnect, "rrrr", text::kKeptTextBytes + 3},
      {"a short refusal, whole", R"({"type":"disconnect","reason":"busy"})",
       WelcomeStep::Kind::Disconnect, "busy", 4},
      {"a Welcome whose geometry is a string",
       R"({"type":"welcome","geometry":")" + long_text + R"(","channels":[]})",
       WelcomeStep::Kind::Invalid, "invalid type: string \"rrrr", 200},
      {"an unknown message type", R"({"type":")" + long_text + "\"}", WelcomeStep::Kind::Invalid,
       "unknown variant `rrrr", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WelcomeStep step = read_welcome_step(bytes_of(c.payload));
    EXPECT_EQ(step.kind, c.kind);
    // rfind with position 0 can only match at 0, so the check asserts the text starts with
    // expected_start.
    EXPECT_EQ(step.text.rfind(c.expected_start, 0), 0U) << step.text.substr(0, 80);
    EXPECT_LE(step.text.size(), c.at_most) << step.text.substr(0, 80);
    // Only the cases with a limit above 100 come from long text; "busy", capped at 4 bytes, is
    // kept whole with no ellipsis.
    if (c.at_most > 100) {
      EXPECT_NE(step.text.find(kEllipsis), std::string::npos);
    }
  }
}

TEST(PeerReasonBounds, TheDecoderQuotesAShortPrefixOfABadValue) {
  // Counted in characters: 40 of them in 41 bytes are quoted whole.
  const std::string value = std::string(text::kQuotedValueCharacters - 1, 'v') + "\xC3\xA9";
  const WelcomeStep exact =
      read_welcome_step(bytes_of(R"({"type":"welcome","geometry":")" + value + R"("})"));
  EXPECT_NE(exact.text.find('"' + value + '"'), std::string::npos) << exact.text;
  // One more, and the quote is its first 39 and "…".
  const WelcomeStep cut =
      read_welcome_step(bytes_of(R"({"type":"welcome","geometry":")" + value + R"(tail"})"));
  EXPECT_NE(
      cut.text.find('"' + std::string(text::kQuotedValueCharacters - 1, 'v') + kEllipsis + '"'),
      std::string::npos)
      << cut.text;
}

TEST(PeerReasonBounds, TheRfbServersReasonIsKeptShort) {
  EXPECT_EQ(rfb::RfbError::server_reason("too many clients").display(),
            "server reason: too many clients");
  const std::string shown = rfb::RfbError::server_reason(std::string(20'000, 'x')).display();
  // 20,000 bytes are cut to kKeptTextBytes of 'x' followed by the ellipsis, after the "server
  // reason: " prefix.
  EXPECT_EQ(shown, "server reason: " + std::string(text::kKeptTextBytes, 'x') + kEllipsis);
}

}  // namespace
}  // namespace hollesmirn::core::session
