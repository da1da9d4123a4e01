#include "window_input/render/draw_signature.hpp"

#include "toolkit_context.hpp"
#include "window_input/render/texture_upload.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hollesmirn::window_input {
namespace {

class DrawSignatureTest : public ::testing::Test {
 protected:
  // Runs one toolkit frame showing `text` in a window and asks whether it changed.
  bool frame(const std::string& text, FrameSurface surface = {640, 480, 7},
             bool with_callback = false, float opaque_image_left = -1.0F,
             std::optional<PixelRect> copy_to = std::nullopt) {
    images_.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("Window");
    ImGui::TextUnformatted(text.c_str());
    if (with_callback) {
      ImGui::GetWindowDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
    }
    if (opaque_image_left >= 0.0F) {
      add_opaque_image(*ImGui::GetWindowDrawList(), ImGui::GetIO().Fonts->TexID,
                       ImVec2(opaque_image_left, 40), ImVec2(opaque_image_left + 100, 90),
                       ImVec2(0, 0), ImVec2(1, 1));
    }
    if (copy_to) {
      images_.add_copy(*ImGui::GetWindowDrawList(), desktop_,
                       {0, 0, copy_to->width(), copy_to->height()}, *copy_to);
    }
    ImGui::End();
    ImGui::Render();
    return signature_.changed(*ImGui::GetDrawData(), surface, images_);
  }

  testing::ToolkitContext toolkit_;
  DrawSignature signature_;
  FrameImages images_;
  std::shared_ptr<PixelSurface> desktop_ = std::make_shared<PixelSurface>(nullptr);
};

TEST_F(DrawSignatureTest, OnlyFramesThatShowSomethingNewCountAsChanged) {
  EXPECT_TRUE(frame("status: idle"));  // the first frame is always drawn
  EXPECT_TRUE(frame("status: idle"));  // a new window shows from its second frame on
  EXPECT_FALSE(frame("status: idle"));
  EXPECT_TRUE(frame("status: busy"));
  EXPECT_FALSE(frame("status: busy"));
  EXPECT_TRUE(frame("status: idle"));
}

TEST_F(DrawSignatureTest, SurfaceTexturesAndLostPicturesCountAsChanged) {
  frame("same");
  frame("same");  // a new window shows from its second frame on
  ASSERT_FALSE(frame("same"));
  EXPECT_TRUE(frame("same", {800, 480, 7}));  // drawable resized
  EXPECT_FALSE(frame("same", {800, 480, 7}));
  EXPECT_TRUE(frame("same", {800, 480, 8}));  // a texture got new pixels
  EXPECT_FALSE(frame("same", {800, 480, 8}));
  signature_.invalidate();  // exposed
  EXPECT_TRUE(frame("same", {800, 480, 8}));
  EXPECT_FALSE(frame("same", {800, 480, 8}));
}

TEST_F(DrawSignatureTest, DrawListsWithCallbacksAreAlwaysDrawn) {
  frame("same", {}, true);
  EXPECT_TRUE(frame("same", {}, true));
  EXPECT_TRUE(frame("same", {}, true));
}

TEST_F(DrawSignatureTest, OpaqueImagesCompareLikeOtherDrawing) {
  frame("same", {}, false, 20);
  frame("same", {}, false, 20);  // a new window shows from its second frame on
  EXPECT_FALSE(frame("same", {}, false, 20));
  EXPECT_TRUE(frame("same", {}, false, 30));  // the image moved
  EXPECT_FALSE(frame("same", {}, false, 30));
  EXPECT_TRUE(frame("same", {}, true, 30));  // a callback of another kind joined it
}

// A copy's pixels are not in its command: it compares by what it copies where, and its new
// pixels are the draw step's to move, not a changed frame.
TEST_F(DrawSignatureTest, CopiesCompareByWhatTheyCopyWhere) {
  const PixelRect at{20, 30, 120, 80};
  frame("same", {}, false, -1.0F, at);
  frame("same", {}, false, -1.0F, at);  // a new window shows from its second frame on
  EXPECT_FALSE(frame("same", {}, false, -1.0F, at));
  EXPECT_TRUE(frame("same", {}, false, -1.0F, PixelRect{21, 30, 121, 80}));  // moved
  EXPECT_FALSE(frame("same", {}, false, -1.0F, PixelRect{21, 30, 121, 80}));
  EXPECT_TRUE(frame("same", {}, false, -1.0F, PixelRect{21, 30, 121, 81}));  // taller
  EXPECT_TRUE(frame("same"));                                                // gone
}

}  // namespace
}  // namespace hollesmirn::window_input
