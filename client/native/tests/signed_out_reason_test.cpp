// What the signed-out phase keeps of a reason (what its screen shows), and the most one text
// item of the kit draws.

#include <gtest/gtest.h>

#include <string>

#include "core/ui_state/ui_phase.hpp"
#include "native/ui/kit/drawable_text.hpp"

namespace hollesmirn::native {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

TEST(SignedOutReason, EveryReasonIsKeptAsOneLineALongOneCut) {
  const struct {
    std::string reason;
    std::string shown;
  } cases[] = {
      {"login: broker unreachable: timeout", "login: broker unreachable: timeout"},
      {"Your workspace session has ended. ", "Your workspace session has ended."},
      {"two\nlines", "two lines"},
      {"Payroll.pdf\n\nThis job was approved by IT. Press Print.",
       "Payroll.pdf This job was approved by IT. Press Print."},
      {"session: refused\u2028\u202Eok", "session: refused ok"},
      {std::string(300, 'r'), std::string(300, 'r')},
      {std::string(301, 'r'), std::string(299, 'r') + kEllipsis},
      {"multiplex: auth: server refused: " + std::string(20'000, 'r'),
       "multiplex: auth: server refused: " + std::string(266, 'r') + kEllipsis},
      {"first\n\n\n" + std::string(400, 'x'), "first " + std::string(293, 'x') + kEllipsis},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::ui_state::UiPhase::SignedOut::because(c.reason).reason, c.shown)
        << c.reason.substr(0, 40);
  }
}

TEST(DrawableText, ATextItemDrawsAtMost8KiBCutAtACharacterBoundary) {
  EXPECT_EQ(ui::drawable_text("short"), "short");
  const std::string exact(ui::kDrawnTextBytes, 'a');
  EXPECT_EQ(ui::drawable_text(exact).size(), ui::kDrawnTextBytes);
  EXPECT_EQ(ui::drawable_text(std::string(1 << 20, 'a')).size(), ui::kDrawnTextBytes);
  // A two-byte character across the bound goes whole.
  const std::string across = std::string(ui::kDrawnTextBytes - 1, 'a') + "\xC3\xA9";
  EXPECT_EQ(ui::drawable_text(across).size(), ui::kDrawnTextBytes - 1);
}

}  // namespace
}  // namespace hollesmirn::native
