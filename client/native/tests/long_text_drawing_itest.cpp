// Texts of 20,000 characters and of 1 MiB drawn in one window by the real runner and renderer
// (SDL's offscreen driver, GLES 3 with Mesa), side by side. Each is laid out so that every glyph
// of it is drawn (its top far above the window), which together passes the 65,536 vertices one
// 16-bit range holds: the program survives, and the text drawn from the second range lands in
// its own column. Below them a 1 MiB line without wrapping.

#include <GLES3/gl3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/ui/kit/drawable_text.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/style.hpp"
#include "native/ui/kit/widgets.hpp"
#include "support/desktop_library_leaks.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kWrap = 290.0f;
constexpr float kFirstLeft = 8.0f;
constexpr float kSecondLeft = 330.0f;
// Where both texts' last lines end; an empty band follows, then the unwrapped line.
constexpr int kBottom = 280;
constexpr int kLineTop = 320;

// No spaces: every character is a glyph with vertices of its own.
std::string long_text(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  for (std::size_t i = 0; i < bytes; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// How many pixels of the rows [y0, y1) and columns [x0, x1) differ from the window's
// background (its right edge, where no text reaches), read from the window's last frame.
int inked_pixels(int x0, int x1, int y0, int y1) {
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int inked = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = &rgba[static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4];
    const int background = row[(kWidth - 1) * 4];
    for (int x = x0; x < x1; ++x) inked += std::abs(row[x * 4] - background) > 64 ? 1 : 0;
  }
  return inked;
}

struct Seen {
  int frames = 0;
  unsigned int vertices = 0;
  int first_text = 0;
  int second_text = 0;
  int gap = 0;
  int line = 0;
};

class LongTextApp final : public wi::App {
 public:
  explicit LongTextApp(Seen& seen) : seen_(seen) {}

  void between_frames(ImGuiIO& io, wi::FontAtlasPatches& font_patches) override {
    if (seen_.frames == kShotFrame) {
      seen_.first_text = inked_pixels(0, 320, kBottom - 30, kBottom);
      seen_.second_text = inked_pixels(320, kWidth, kBottom - 30, kBottom);
      seen_.gap = inked_pixels(0, kWidth, kBottom + 8, kLineTop - 8);
      seen_.line = inked_pixels(0, kWidth, kLineTop, kLineTop + 20);
      if (const ImDrawData* data = ImGui::GetDrawData()) seen_.vertices = data->TotalVtxCount;
    }
    (void)ui::refresh_fonts(*io.Fonts, font_patches);
  }

  void update(wi::FrameContext& frame) override {
    ++seen_.frames;
    ui::apply_style();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("##long_texts", nullptr, ImGuiWindowFlags_NoDecoration);
    draw_ending_at(twenty_thousand_, kFirstLeft);
    draw_ending_at(one_mebibyte_, kSecondLeft);
    // A single unwrapped line of 1 MiB through the toolkit itself.
    ImGui::SetCursorScreenPos(ImVec2(kFirstLeft, static_cast<float>(kLineTop)));
    ImGui::TextUnformatted(one_mebibyte_.data(), one_mebibyte_.data() + one_mebibyte_.size());
    ImGui::End();
    if (seen_.frames > kShotFrame) frame.request_close();
  }

  static constexpr int kShotFrame = 4;

 private:
  // Wrapped in a column from `left`, its last line ending at kBottom.
  static void draw_ending_at(const std::string& text, float left) {
    const std::string_view drawn = ui::drawable_text(text);
    const float height =
        ImGui::CalcTextSize(drawn.data(), drawn.data() + drawn.size(), false, kWrap).y;
    ImGui::SetCursorScreenPos(ImVec2(left, static_cast<float>(kBottom) - height));
    ui::label(text, ui::TextLook{}, kWrap);
  }

  Seen& seen_;
  std::string twenty_thousand_ = long_text(20'000);
  std::string one_mebibyte_ = long_text(std::size_t{1} << 20);
};

TEST(LongTextDrawing, TextsPastOneVertexRangeDrawInOneWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  wi::NativeOptions options;
  options.title = "Long texts";
  options.inner_size = wi::Vec2{kWidth, kHeight};
  options.allow_offscreen_driver = true;
  options.frame_limit = 20;
  Seen seen;
  const auto result = wi::run_native(options, [&](wi::CreationContext& context) {
    ImGui::SetCurrentContext(&context.imgui);
    ImGui::GetIO().IniFilename = nullptr;
    ui::install_fonts(*ImGui::GetIO().Fonts);
    return std::make_unique<LongTextApp>(seen);
  });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  ASSERT_GT(seen.frames, LongTextApp::kShotFrame);
  EXPECT_GT(seen.vertices, 65'536U) << "the texts should need more than one vertex range";
  EXPECT_GT(seen.first_text, 0) << "the first text's last lines are missing";
  EXPECT_GT(seen.second_text, 0) << "the text in the second vertex range is missing";
  EXPECT_EQ(seen.gap, 0) << "glyphs drawn where no text is";
  EXPECT_GT(seen.line, 0) << "the unwrapped line is missing";
}

}  // namespace
}  // namespace hollesmirn::native
