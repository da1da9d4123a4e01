// Floating windows fit the main window they are in: the V1 features window fits the compact
// sign-in window, its texts wrapped, and it and the about window come back inside when the
// main window shrinks under them.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app_driver.hpp"
#include "native/ui/session/v1_features_window.hpp"

namespace hollesmirn::native {
namespace {

using testing::AppDriver;
using ui::ItemKind;

void expect_inside_main_window(const ImGuiWindow& window) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_GE(window.Pos.x, 0.0f);
  EXPECT_GE(window.Pos.y, 0.0f);
  EXPECT_LE(window.Pos.x + window.Size.x, display.x);
  EXPECT_LE(window.Pos.y + window.Size.y, display.y);
}

TEST(V1Features, FitsTheCompactWindowWithEveryTextWrappedInside) {
  AppDriver driver(initial_login_phase(), false);  // a first start: the window shows
  driver.harness().run_frames(3);
  const ImGuiWindow* window = ImGui::FindWindowByName("V1 features");
  ASSERT_NE(window, nullptr);
  expect_inside_main_window(*window);
  const float right = window->InnerClipRect.Max.x;
  for (const ui::V1FeatureRow& row : ui::kV1FeatureRows) {
    for (std::string_view text : {row.feature, row.contract}) {
      const ui::DrawnItem* item = driver.harness().find(ItemKind::Text, text);
      ASSERT_NE(item, nullptr) << text;
      EXPECT_LE(item->max.x, right) << text;
    }
  }
  // The rows scroll; the choice and the button under them stay in view.
  for (const ItemKind kind : {ItemKind::CheckBox, ItemKind::Button}) {
    const ui::DrawnItem* item =
        driver.harness().find(kind, kind == ItemKind::Button ? "Close" : "Do not show this again");
    ASSERT_NE(item, nullptr);
    EXPECT_LE(item->max.y, window->InnerClipRect.Max.y);
  }
  EXPECT_FALSE(window->ScrollbarY) << "the window itself does not scroll";
}

// Left open into a full-screen session and moved there, the windows come back inside the
// sign-in window after it.
TEST(V1Features, ItAndAboutComeBackInsideWhenTheMainWindowShrinks) {
  AppDriver driver(initial_login_phase(), false, ImVec2(1280.0f, 1024.0f));
  driver.app().about_open = true;
  driver.harness().run_frames(3);
  const ImGuiWindow* features = ImGui::FindWindowByName("V1 features");
  const ImGuiWindow* about = ImGui::FindWindowByName("About Hollesmirn Client");
  ASSERT_NE(features, nullptr);
  ASSERT_NE(about, nullptr);
  EXPECT_FLOAT_EQ(features->Size.x, 600.0f) << "its own width where there is room";
  expect_inside_main_window(*about);
  ImGui::SetWindowPos("V1 features", ImVec2(600.0f, 400.0f));
  ImGui::SetWindowPos("About Hollesmirn Client", ImVec2(900.0f, 700.0f));
  driver.harness().run_frames(2);
  ImGui::GetIO().DisplaySize = ImVec2(520.0f, 700.0f);
  driver.harness().run_frames(3);
  expect_inside_main_window(*features);
  expect_inside_main_window(*about);
}

}  // namespace
}  // namespace hollesmirn::native
