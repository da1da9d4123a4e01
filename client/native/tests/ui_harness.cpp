#include "ui_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "native/ui/kit/fonts.hpp"
#include "window_input/input/imgui_feed.hpp"

namespace hollesmirn::native::testing {
namespace {

// What the renderer does before it uploads the font texture.
void build_atlas(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
}

}  // namespace

UiHarness::UiHarness(FrameBody body, ImVec2 display_size)
    : body_(std::move(body)), context_(ImGui::CreateContext()) {
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = display_size;
  io.DeltaTime = 1.0f / 30.0f;
  io.MousePos = ImVec2(-1.0f, -1.0f);
  window_input::install_key_map(io);
  ui::install_fonts(*io.Fonts);
  build_atlas(*io.Fonts);
}

UiHarness::~UiHarness() { ImGui::DestroyContext(context_); }

void UiHarness::frame() {
  recorder_.clear();
  // As the runner does: characters first shown in the last frame join the atlas.
  (void)ui::refresh_fonts(*ImGui::GetIO().Fonts, patches_);
  ImGui::NewFrame();
  body_();
  ImGui::Render();
}

void UiHarness::run_frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

void UiHarness::settle_fonts() {
  // A frame notes what it shows and the next hands it on: settled once a few frames in a row
  // found nothing on its way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int quiet = 0;
  while (quiet < 3 && std::chrono::steady_clock::now() < deadline) {
    frame();
    quiet = ui::glyphs_on_their_way() ? 0 : quiet + 1;
    if (quiet == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(quiet, 3) << "glyphs still on their way after 20 seconds";
}

std::vector<std::string> UiHarness::texts() const {
  std::vector<std::string> shown;
  for (const ui::DrawnItem& item : items()) {
    if (!item.label.empty()) shown.push_back(item.label);
  }
  return shown;
}

bool UiHarness::shows_text(std::string_view text) const {
  return std::any_of(items().begin(), items().end(),
                     [&](const ui::DrawnItem& item) { return item.label == text; });
}

const ui::DrawnItem* UiHarness::find(ui::ItemKind kind, std::string_view label) const {
  for (const ui::DrawnItem& item : items()) {
    if (item.kind == kind && item.label == label) return &item;
  }
  return nullptr;
}

void UiHarness::click(ui::ItemKind kind, std::string_view label) {
  // Pop-ups and auto-sized panels settle one frame after they appear: aim at fresh places.
  frame();
  const ui::DrawnItem* item = find(kind, label);
  ASSERT_NE(item, nullptr) << "not on screen: " << label;
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
}

void UiHarness::type_into(std::string_view field, std::string_view text) {
  click(ui::ItemKind::TextField, field);
  ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
  frame();
}

void UiHarness::press_key(window_input::Key key, bool shift, std::string_view typed) {
  ImGuiIO& io = ImGui::GetIO();
  const auto index = static_cast<std::size_t>(key);
  io.KeyShift = shift;
  io.KeysDown[index] = true;
  frame();
  io.KeysDown[index] = false;
  if (!typed.empty()) io.AddInputCharactersUTF8(std::string(typed).c_str());
  frame();
  io.KeyShift = false;
}

void UiHarness::type(std::string_view text) {
  ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
  frame();
}

}  // namespace hollesmirn::native::testing
