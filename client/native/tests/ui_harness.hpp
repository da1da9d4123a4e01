#pragma once
// Runs screens headlessly: a toolkit context with the program's fonts and a display size,
// no window and no GPU. Each frame records what the widgets drew; clicks and typing are
// synthetic input aimed at the recorded items.

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native/ui/kit/drawn_items.hpp"
#include "window_input/shared/font_atlas_patches.hpp"
#include "window_input/shared/frame_input.hpp"

namespace hollesmirn::native::testing {

class UiHarness {
 public:
  using FrameBody = std::function<void()>;

  explicit UiHarness(FrameBody body, ImVec2 display_size = ImVec2(520.0f, 700.0f));
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  // Runs `count` frames with the current input.
  void run_frames(int count = 1);
  // Runs frames until the characters shown are in the font atlas (their glyphs are drawn on a
  // thread of their own).
  void settle_fonts();

  // The glyphs added to the font atlas since the harness began, as the renderer would have
  // uploaded them (there is no GPU here), and the texture height they need.
  [[nodiscard]] const window_input::FontAtlasPatches& font_patches() const { return patches_; }

  // What the last frame drew.
  [[nodiscard]] const std::vector<ui::DrawnItem>& items() const { return recorder_.items(); }
  [[nodiscard]] std::vector<std::string> texts() const;
  [[nodiscard]] bool shows_text(std::string_view text) const;
  // The last frame's item of `kind` labelled `label`, or nullptr.
  [[nodiscard]] const ui::DrawnItem* find(ui::ItemKind kind, std::string_view label) const;

  // Moves the pointer onto the item, presses and releases the primary button (one frame
  // each). Fails the test when the item is not on screen.
  void click(ui::ItemKind kind, std::string_view label);
  // Clicks into the named text field and types `text` at its end.
  void type_into(std::string_view field, std::string_view text);

  // A press and a release of `key`, one frame each, with Shift held when asked. `typed` is
  // the text the press makes, handed over with the release as the window bridge does.
  void press_key(window_input::Key key, bool shift = false, std::string_view typed = {});
  // Text typed into whatever has the keyboard, in one frame.
  void type(std::string_view text);

 private:
  void frame();

  FrameBody body_;
  ImGuiContext* context_;
  ui::DrawnItemRecorder recorder_;
  window_input::FontAtlasPatches patches_;
};

}  // namespace hollesmirn::native::testing
