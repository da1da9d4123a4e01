// A chat line in many scripts drawn by the real runner and renderer (SDL's offscreen driver,
// GLES 3 with Mesa): every character is drawn with a glyph of its own, never the replacement
// glyph. The picture is read back from the GPU and kept as a screenshot.

#include <GLES3/gl3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "native/chat/chat_state.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/style.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/session/chat_history_view.hpp"
#include "support/desktop_library_leaks.hpp"
#include "support/tree_paths.hpp"
#include "window_input/loop/native_runner.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;
namespace fs = std::filesystem;

// Picture size and the layout of the per-character row: cells kCell points wide, starting at y =
// kCellsTop.
constexpr int kWidth = 1160;
constexpr int kHeight = 160;
constexpr float kCell = 28.0f;
constexpr float kCellsTop = 80.0f;
// The chat history's size.
constexpr float kLineSize = 12.0f;
// Spaces are left out by shown_characters, so each remaining code point gets one cell.
constexpr const char* kLine = "Latin Καλημέρα Здравствуйте 你好世界 こんにちは 안녕 5€";
constexpr unsigned int kReplacement = 0xFFFD;

// ImTextCharFromUtf8 returns the number of bytes it consumed, which advances the cursor by one
// code point per step. Spaces are dropped because a blank cell has no ink to compare.
std::vector<unsigned int> shown_characters() {
  std::vector<unsigned int> out;
  const std::string_view text(kLine);
  const char* at = text.data();
  while (at < text.data() + text.size()) {
    unsigned int character = 0;
    at += ImTextCharFromUtf8(&character, at, text.data() + text.size());
    if (character != ' ') out.push_back(character);
  }
  return out;
}

std::string utf8(unsigned int character) {
  // Zero-filled so the up to four UTF-8 bytes are always followed by a terminator.
  char bytes[5] = {};
  ImTextCharToUtf8(bytes, character);
  return bytes;
}

struct Picture {
  std::vector<std::uint8_t> rgba;  // rows top first
  // Four bytes per pixel, in row-major order with the top row first. There is no bounds check, so
  // callers keep x < kWidth and y < kHeight.
  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
  }
};

// Draws the last frame again into a framebuffer object of our own and reads it back.
Picture render_last_frame() {
  GLuint fbo = 0;
  GLuint colour = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  // Empty storage of the same size as the window, attached below as the colour target.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glViewport(0, 0, kWidth, kHeight);
  // The white clear gives cell_ink its background: anything with red below 128 counts as ink.
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Replays the last frame's draw data into this framebuffer, so the picture does not depend on
  // the window's own buffer.
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  Picture picture;
  picture.rgba.resize(std::size_t{kWidth} * kHeight * 4);
  std::vector<std::uint8_t> flipped(picture.rgba.size());
  // Rows of kWidth * 4 bytes are already 4-aligned, so the read has no padding and matches the
  // Picture layout.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  const std::size_t row = std::size_t{kWidth} * 4;
  // glReadPixels returns the bottom row first. This loop reverses the rows so that row 0 is the
  // top one.
  for (int y = 0; y < kHeight; ++y) {
    std::copy_n(flipped.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row), row,
                picture.rgba.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  // The default framebuffer is rebound before the objects are deleted, so later frames draw to the
  // window again.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colour);
  return picture;
}

// Binary PPM holds RGB only, so three of every four bytes are written and alpha is dropped.
void save_ppm(const Picture& picture, const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    out.write(reinterpret_cast<const char*>(&picture.rgba[i]), 3);
  }
}

// The pixels of cell `index` (one character each), as dark-or-not.
std::vector<bool> cell_ink(const Picture& picture, std::size_t index) {
  std::vector<bool> ink;
  // Uses the same x as update places each cell, 8 + kCell * index. The label starts 4 points below
  // kCellsTop, so its glyph falls inside the scanned square.
  const int left = static_cast<int>(8.0f + kCell * static_cast<float>(index));
  for (int y = static_cast<int>(kCellsTop); y < static_cast<int>(kCellsTop + kCell); ++y) {
    for (int x = left; x < left + static_cast<int>(kCell); ++x)
      ink.push_back(picture.at(x, y)[0] < 128);
  }
  return ink;
}

class ChatLineApp final : public wi::App {
 public:
  // The message is appended before the first frame, so the history has the line to draw from the
  // start.
  explicit ChatLineApp(Picture& picture) : picture_(picture) {
    auto fields = state_->lock();
    fields->append_message(ChatEntry{"Ada", "me", kLine, true});
  }

  void between_frames(ImGuiIO& io, wi::FontAtlasPatches& font_patches) override {
    // The glyphs are drawn off the UI thread: the picture waits until they are all in.
    settled_frames_ = ui::glyphs_on_their_way() ? 0 : settled_frames_ + 1;
    // The shot is taken once, after at least kShotFrame frames and three settled frames in a row.
    if (frames_ >= kShotFrame && settled_frames_ >= 3 && !shot_) {
      picture_ = render_last_frame();
      shot_ = true;
    }
    (void)ui::refresh_fonts(*io.Fonts, font_patches);
  }

  void update(wi::FrameContext& frame) override {
    ++frames_;
    ui::apply_style();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("##chat_line", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::BeginChild("history", ImVec2(0.0f, 40.0f));
    // The view is refreshed from the shared state before drawing so that it shows the appended
    // entry.
    history_.refresh(state_);
    history_.draw();
    ImGui::EndChild();
    // The same characters one to a cell, and the replacement glyph last.
    std::vector<unsigned int> cells = shown_characters();
    // The replacement glyph takes the last cell, at index characters.size(), which the test reads
    // as its reference.
    cells.push_back(kReplacement);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      ImGui::SetCursorScreenPos(ImVec2(8.0f + kCell * static_cast<float>(i), kCellsTop + 4.0f));
      ui::label(utf8(cells[i]), ui::TextLook{kLineSize});
    }
    ImGui::End();
    // Closing is requested in the frame after the shot, which ends run_native.
    if (shot_) frame.request_close();
  }

  static constexpr int kShotFrame = 4;

 private:
  Picture& picture_;
  std::shared_ptr<ChatState> state_ = ChatState::create({});
  ui::ChatHistoryView history_;
  int frames_ = 0;
  int settled_frames_ = 0;
  bool shot_ = false;
};

TEST(ChatManyScripts, EveryCharacterIsDrawnWithItsOwnGlyph) {
  // Set before run_native so SDL chooses the offscreen video driver.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  wi::NativeOptions options;
  options.title = "Chat line";
  options.inner_size = wi::Vec2{kWidth, kHeight};
  options.allow_offscreen_driver = true;
  // If the glyphs never settle, the run ends at 600 frames with no picture, and the empty-picture
  // assertion reports it.
  options.frame_limit = 600;
  Picture picture;
  const auto result = wi::run_native(options, [&](wi::CreationContext& context) {
    ImGui::SetCurrentContext(&context.imgui);
    // No ini file is read or written, so earlier runs cannot change the layout.
    ImGui::GetIO().IniFilename = nullptr;
    ui::install_fonts(*ImGui::GetIO().Fonts);
    return std::make_unique<ChatLineApp>(picture);
  });
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  ASSERT_FALSE(picture.rgba.empty()) << "no picture taken";
  save_ppm(picture, test_support::binary_dir() / "e2e-screenshots" / "chat-many-scripts.ppm");

  const std::vector<unsigned int> characters = shown_characters();
  const std::vector<bool> replacement = cell_ink(picture, characters.size());
  // The reference cell must hold ink, or the comparisons below would show nothing.
  ASSERT_NE(std::count(replacement.begin(), replacement.end(), true), 0) << "nothing drawn";
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::vector<bool> ink = cell_ink(picture, i);
    EXPECT_NE(std::count(ink.begin(), ink.end(), true), 0) << "U+" << std::hex << characters[i];
    // A cell identical pixel for pixel to the reference means the character fell back to the
    // replacement glyph.
    EXPECT_NE(ink, replacement) << "U+" << std::hex << characters[i] << " drawn as U+FFFD";
  }
}

}  // namespace
}  // namespace hollesmirn::native
