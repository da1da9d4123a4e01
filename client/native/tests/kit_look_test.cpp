// The toolkit look every screen shares: the style table, the borders of interactive widgets in
// each state, glyphs for every script a text shows, and where floating windows open.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <vector>

#include "app_driver.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/style.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/kit/window_placement.hpp"
#include "native/ui/session/chat_window.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using testing::AppDriver;
using testing::UiHarness;
using ui::ItemKind;

// Latin, Greek, Cyrillic, CJK (Chinese, Japanese kana, Korean Hangul) and a currency sign.
constexpr const char* kManyScripts =
    "Grüße Καλημέρα Здравствуйте 你好世界 こんにちは 안녕하세요 5€ ₹ №";

// Decodes the text one character at a time and leaves out spaces, so the list holds only the
// characters whose glyphs are checked; a character that appears twice, such as the l of
// "Καλημέρα", is listed and checked twice.
std::vector<unsigned int> codepoints(std::string_view text) {
  std::vector<unsigned int> out;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    unsigned int character = 0;
    // ImTextCharFromUtf8 returns the bytes it consumed, for example 2 for ü and 3 for 你, so on
    // this well-formed line the loop stops exactly at end.
    at += ImTextCharFromUtf8(&character, at, end);
    if (character != ' ') out.push_back(character);
  }
  return out;
}

// One frame runs first so the style has been applied and GetColorU32 reads the colours in a live
// context.
TEST(KitStyle, TheStyleTableAsTheToolkitDrawsIt) {
  UiHarness harness([] { ui::apply_style(); });
  harness.run_frames(1);
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_FLOAT_EQ(style.FrameBorderSize, 1.5f);
  EXPECT_FLOAT_EQ(style.WindowBorderSize, 1.0f);
  EXPECT_EQ(ImGui::GetColorU32(style.Colors[ImGuiCol_Border]), ui::colours::hairline);
  EXPECT_EQ(ImGui::GetColorU32(style.Colors[ImGuiCol_NavHighlight]), ui::colours::brand);
  // Blended straight, the fill must give what (4, 27, 17, 64) premultiplied gives: a green.
  const ImVec4 selection = style.Colors[ImGuiCol_TextSelectedBg];
  EXPECT_NEAR(selection.w * 255.0f, 64.0f, 0.5f);
  EXPECT_NEAR(selection.x * selection.w * 255.0f, 4.0f, 0.5f);
  EXPECT_NEAR(selection.y * selection.w * 255.0f, 27.0f, 0.5f);
  EXPECT_NEAR(selection.z * selection.w * 255.0f, 17.0f, 0.5f);
  // Green must be the largest channel, so the blended fill reads as a green.
  EXPECT_GT(selection.y, selection.x);
  EXPECT_GT(selection.y, selection.z);
}

// Each state change is followed by at least one more frame before the border is read, so hover and
// press state, which ImGui settles over frames, has caught up.
TEST(KitStyle, WidgetBordersFollowRestHoverAndPress) {
  UiHarness harness([] {
    ui::apply_style();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::Begin("borders");
    (void)ui::plain_button("Press me");
    ImGui::End();
  });
  harness.run_frames(2);
  // Finds the button again on each call because the harness records items per frame; on a miss it
  // records a failure and returns a zero pair, so the comparison fails instead of dereferencing
  // null.
  const auto border = [&] {
    const ui::DrawnItem* button = harness.find(ItemKind::Button, "Press me");
    EXPECT_NE(button, nullptr);
    return button != nullptr ? std::pair(button->border, button->border_width)
                             : std::pair(ImU32{0}, 0.0f);
  };
  EXPECT_EQ(border(), std::pair(ui::colours::hairline, 1.5f)) << "at rest";
  const ui::DrawnItem* button = harness.find(ItemKind::Button, "Press me");
  ASSERT_NE(button, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  // Puts the mouse at the centre of the button's drawn rectangle, well inside its bounds.
  io.MousePos = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
  harness.run_frames(2);
  EXPECT_EQ(border(), std::pair(ui::colours::accent, 1.5f)) << "hovered";
  io.MouseDown[0] = true;
  harness.run_frames(2);
  EXPECT_EQ(border(), std::pair(ui::colours::brand, 2.0f)) << "pressed";
  io.MouseDown[0] = false;
  harness.run_frames(1);
}

// The regular label is drawn at 12 and the strong one at 13, and each face is checked at the size
// it was drawn at.
TEST(KitFonts, EveryCharacterOfAManyScriptLineHasItsOwnGlyph) {
  UiHarness harness([] {
    ImGui::Begin("line");
    ui::label(kManyScripts, ui::TextLook{12.0f});
    ui::label(kManyScripts, ui::strong(13.0f, ui::colours::ink));
    ImGui::End();
  });
  // The first frame shows the new characters; they join the atlas a batch later.
  harness.settle_fonts();
  for (const ui::FontFace face : {ui::FontFace::Regular, ui::FontFace::Bold}) {
    const ImFont* drawn = ui::font(face, face == ui::FontFace::Bold ? 13.0f : 12.0f);
    // FindGlyphNoFallback gives null for a character the font lacks, where FindGlyph would give
    // the fallback glyph, so this fails for any character still drawn as the replacement.
    for (unsigned int character : codepoints(kManyScripts)) {
      EXPECT_NE(drawn->FindGlyphNoFallback(static_cast<ImWchar>(character)), nullptr)
          << "U+" << std::hex << character;
    }
  }
}

// Where free_window_spot puts a window of `size` among the `taken` rectangles of an area.
struct SpotCase {
  const char* what;
  std::vector<ImRect> taken;
  ImVec2 size;
  ImVec2 want;
};

// Coordinates are compared exactly; every expected value here is a whole number.
void expect_spots(const ImRect& area, const std::vector<SpotCase>& cases) {
  for (const SpotCase& c : cases) {
    const ImVec2 spot = ui::free_window_spot(c.size, c.taken, area);
    EXPECT_EQ(spot.x, c.want.x) << c.what;
    EXPECT_EQ(spot.y, c.want.y) << c.what;
  }
}

// Gaps of 8 follow from the cases: the first window spans 60 to 480, so the next goes at 488;
// beside both, 1008 + 8 = 1016; below a window ending at 500, 508; the free corner, 900 + 8 and
// 600 + 8. When the area is fully covered, the first spot is used.
TEST(WindowPlacement, AWindowOpensWhereItCoversNoOther) {
  const ImRect area(ImVec2(0, 0), ImVec2(1920, 1080));
  expect_spots(
      area,
      {
          {"nothing open: the first spot", {}, ImVec2(420, 560), ImVec2(60, 60)},
          {"beside the first", {ImRect(60, 60, 480, 620)}, ImVec2(520, 640), ImVec2(488, 60)},
          {"beside both",
           {ImRect(60, 60, 480, 620), ImRect(488, 60, 1008, 700)},
           ImVec2(520, 440),
           ImVec2(1016, 60)},
          {"no room beside: below", {ImRect(60, 60, 1900, 500)}, ImVec2(520, 440), ImVec2(60, 508)},
          {"a window elsewhere leaves the first spot free",
           {ImRect(1000, 600, 1400, 900)},
           ImVec2(520, 440),
           ImVec2(60, 60)},
          {"the one free corner beside and below others",
           {ImRect(0, 0, 1920, 600), ImRect(0, 600, 900, 1080)},
           ImVec2(520, 440),
           ImVec2(908, 608)},
          {"no free spot at all: the first spot",
           {ImRect(0, 0, 1920, 1080)},
           ImVec2(520, 440),
           ImVec2(60, 60)},
      });
}

// In a 520 by 700 area: a 504-wide window at 60 would end at 564, so it moves to 520 − 504 − 8 =
// 8; a 680-tall one moves up to 700 − 680 − 8 = 12; one bigger than the area goes to its corner;
// beside a window ending at 200, 208 + 300 = 508 still fits.
TEST(WindowPlacement, AWindowTooBigForEverySpotStaysInside) {
  const ImRect area(ImVec2(0, 0), ImVec2(520, 700));
  expect_spots(
      area,
      {
          {"wider than the first spot allows: moved left", {}, ImVec2(504, 300), ImVec2(8, 60)},
          {"taller too: moved up", {}, ImVec2(504, 680), ImVec2(8, 12)},
          {"bigger than the area: its corner", {}, ImVec2(600, 800), ImVec2(0, 0)},
          {"beside another when it fits there",
           {ImRect(60, 60, 200, 200)},
           ImVec2(300, 300),
           ImVec2(208, 60)},
      });
}

// Runs twice: once with all three windows opened in the same frame through the app's flags, and
// once with each opened by its shortcut in a frame of its own.
TEST(WindowPlacement, PaletteDiagnosticsAndChatOpenSideBySide) {
  const ImVec2 screen(1920.0f, 1080.0f);
  for (const bool same_frame : {false, true}) {
    SCOPED_TRACE(same_frame ? "opened in one frame" : "opened one after another");
    AppDriver driver(core::ui_state::UiPhase(core::ui_state::UiPhase::Session{}), true, screen);
    driver.frame();
    if (same_frame) {
      driver.app().command_palette_open = true;
      driver.app().diagnostics_open = true;
      driver.app().chat_window_open = true;
      driver.frame();
    } else {
      for (const auto key : {window_input::Key::P, window_input::Key::D, window_input::Key::C}) {
        driver.press_session_shortcut(key);
        driver.frame();
      }
    }
    // Two more frames let the windows opened last take their places before their rectangles are
    // read.
    driver.harness().run_frames(2);
    const std::array titles = {"Hollesmirn command palette", "Hollesmirn diagnostics",
                               ui::kChatWindowTitle};
    std::vector<ImRect> rects;
    for (const char* title : titles) {
      const ImGuiWindow* window = ImGui::FindWindowByName(title);
      ASSERT_NE(window, nullptr) << title;
      ASSERT_TRUE(window->Active) << title;
      rects.push_back(window->Rect());
      EXPECT_LE(window->Rect().Max.x, screen.x) << title;
      EXPECT_LE(window->Rect().Max.y, screen.y) << title;
    }
    // Checks each of the three pairs once.
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        EXPECT_FALSE(rects[i].Overlaps(rects[j])) << titles[i] << " and " << titles[j];
      }
    }
  }
}

}  // namespace
}  // namespace hollesmirn::native
