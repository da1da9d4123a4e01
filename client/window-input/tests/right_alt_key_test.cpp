// The right Alt read from keymap texts as a Wayland compositor sends them, compiled here from
// the system's layout data.

#include "window_input/window_system/right_alt_key.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace hollesmirn::window_input {
namespace {

// Compiles a keymap from the system's layout data through xkbcommon, with default rules and model,
// and returns it serialized as text, the form keymap_right_alt_is_altgr reads. The unique_ptrs
// release the context, keymap and string on every return. A null keymap fails the test and names
// the layout.
std::string keymap_text(const char* layout, const char* options) {
  const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
  const xkb_rule_names names{nullptr, nullptr, layout, nullptr, options};
  const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
      xkb_keymap_unref);
  EXPECT_NE(keymap, nullptr) << layout;
  const std::unique_ptr<char, decltype(&free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), free);
  return text.get();
}

// One table row: name becomes the test suffix, layout and options feed keymap_text, and altgr is
// the expected answer.
struct LayoutCase {
  const char* name;
  const char* layout;
  const char* options;
  bool altgr;
};

class RightAltOfLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RightAltOfLayout, ReadFromTheKeymapText) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(keymap_right_alt_is_altgr(keymap_text(c.layout, c.options)), c.altgr)
      << c.layout << " " << c.options;
}

// The final lambda names each instance after its name field, which must be a valid test-name
// identifier, hence underscores rather than spaces.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RightAltOfLayout,
    ::testing::Values(LayoutCase{"us", "us", "", false}, LayoutCase{"de", "de", "", true},
                      LayoutCase{"fr", "fr", "", true},
                      // The user's option makes it AltGraph on US too.
                      LayoutCase{"us_ralt_switch", "us", "lv3:ralt_switch", true},
                      // The first layout counts, as on X11.
                      LayoutCase{"us_then_de", "us,de", "", false}),
    [](const auto& test) { return std::string(test.param.name); });

// Text that does not parse as a keymap, including the first half of a real German one, answers
// false, the same as plain Alt.
TEST(RightAltOfLayout, TextThatIsNoKeymapCountsAsAlt) {
  EXPECT_FALSE(keymap_right_alt_is_altgr(""));
  EXPECT_FALSE(keymap_right_alt_is_altgr("xkb_keymap { nonsense"));
  std::string truncated = keymap_text("de", "");
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(keymap_right_alt_is_altgr(truncated));
}

}  // namespace
}  // namespace hollesmirn::window_input
