// Glyphs that join the built font atlas, drawn off the UI thread: each is the glyph the
// toolkit's own builder would have made (box, advance and pixels), from the built-in face or
// the installed fallback font; a character no font has stays the replacement glyph and is not
// asked for again; and past the bound every new character shows as the replacement glyph while
// the texture stays within its rows and the glyphs built before keep their texels.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "native/ui/kit/fallback_font.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/fonts_glyph_raster.hpp"
#include "native/ui/kit/widgets.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using testing::UiHarness;

std::string utf8(unsigned int character) {
  char bytes[5] = {};
  ImTextCharToUtf8(bytes, character);
  return bytes;
}

// The pixels of `glyph` in an atlas whose pixels are at hand.
std::vector<std::uint8_t> built_pixels(const ImFontAtlas& atlas, const unsigned char* pixels,
                                       const ImFontGlyph& glyph) {
  const int x0 = static_cast<int>(glyph.U0 * static_cast<float>(atlas.TexWidth) + 0.5f);
  const int y0 = static_cast<int>(glyph.V0 * static_cast<float>(atlas.TexHeight) + 0.5f);
  const int x1 = static_cast<int>(glyph.U1 * static_cast<float>(atlas.TexWidth) + 0.5f);
  const int y1 = static_cast<int>(glyph.V1 * static_cast<float>(atlas.TexHeight) + 0.5f);
  std::vector<std::uint8_t> out;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) out.push_back(pixels[y * atlas.TexWidth + x]);
  }
  return out;
}

// The pixels the harness's patches put where `glyph` reads them.
std::vector<std::uint8_t> patched_pixels(const UiHarness& harness, const ImFontGlyph& glyph) {
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const int x = static_cast<int>(glyph.U0 * static_cast<float>(atlas.TexWidth) + 0.5f);
  const int y = static_cast<int>(glyph.V0 * static_cast<float>(atlas.TexHeight) + 0.5f);
  for (const window_input::FontAtlasPatch& patch : harness.font_patches().glyphs) {
    if (patch.x == x && patch.y == y) return patch.coverage;
  }
  return {};
}

struct BuiltCase {
  const char* what;
  ui::FontFace face;
  float size;
  unsigned int character;
  bool from_fallback;
};

// The toolkit's builder given the same face (and, merged in, the fallback font) at the same
// size, with the character in its ranges.
TEST(AddedGlyphs, EachIsTheGlyphTheToolkitWouldHaveBuilt) {
  const ui::FallbackFont fallback = ui::read_fallback_font();
  ASSERT_FALSE(fallback.empty()) << "no CJK font installed (fonts-wqy-microhei)";
  const BuiltCase cases[] = {
      {"Cyrillic in the regular face", ui::FontFace::Regular, 12.0f, 0x0416, false},
      {"Greek in the bold face", ui::FontFace::Bold, 13.0f, 0x03A9, false},
      {"an ideograph from the fallback font", ui::FontFace::Regular, 15.0f, 0x4E2D, true},
      {"a syllable from the fallback font", ui::FontFace::Bold, 20.0f, 0xD55C, true},
  };
  for (const BuiltCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = utf8(c.character);
    UiHarness harness([&] {
      ImGui::Begin("line");
      ui::label(text, ui::TextLook{c.size, c.face});
      ImGui::End();
    });
    harness.settle_fonts();
    const ImFont& shown = *ui::font(c.face, c.size);
    const ImFontGlyph* added = shown.FindGlyphNoFallback(static_cast<ImWchar>(c.character));
    ASSERT_NE(added, nullptr);

    ImFontAtlas reference;
    reference.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    const ImWchar fixed[] = {0x0020, 0x007E, 0};
    const ImWchar wanted[] = {static_cast<ImWchar>(c.character), static_cast<ImWchar>(c.character),
                              0};
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    const std::span<const std::uint8_t> face = ui::builtin_face_file(c.face);
    ImFont* built = reference.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data()),
                                                   static_cast<int>(face.size()), c.size, &config,
                                                   c.from_fallback ? fixed : wanted);
    if (c.from_fallback) {
      ImFontConfig merged;
      merged.FontDataOwnedByAtlas = false;
      merged.MergeMode = true;
      merged.FontNo = fallback.face_index();
      merged.OversampleH = 1;  // as the fallback's glyphs are added
      reference.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(fallback.data().data()),
                                     static_cast<int>(fallback.data().size()), c.size, &merged,
                                     wanted);
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    reference.GetTexDataAsAlpha8(&pixels, &width, &height);
    const ImFontGlyph* expected = built->FindGlyphNoFallback(static_cast<ImWchar>(c.character));
    ASSERT_NE(expected, nullptr);
    EXPECT_FLOAT_EQ(added->X0, expected->X0);
    EXPECT_FLOAT_EQ(added->Y0, expected->Y0);
    EXPECT_FLOAT_EQ(added->X1, expected->X1);
    EXPECT_FLOAT_EQ(added->Y1, expected->Y1);
    EXPECT_FLOAT_EQ(added->AdvanceX, expected->AdvanceX);
    const std::vector<std::uint8_t> drawn = patched_pixels(harness, *added);
    ASSERT_FALSE(drawn.empty()) << "no pixels where the glyph reads them";
    EXPECT_EQ(drawn, built_pixels(reference, pixels, *expected));
    EXPECT_EQ(shown.GetCharAdvance(static_cast<ImWchar>(c.character)), expected->AdvanceX);
  }
}

TEST(AddedGlyphs, ACharacterNoFontHasStaysTheReplacementGlyphAndIsNotAskedForAgain) {
  const std::string unassigned = utf8(0x0378);  // no character there yet
  UiHarness harness([&] {
    ImGui::Begin("line");
    ui::label(unassigned);
    ImGui::End();
  });
  harness.settle_fonts();
  const ImFont& body = *ui::font(ui::FontFace::Regular, ui::kBodyTextSize);
  EXPECT_EQ(body.FindGlyph(0x0378), body.FallbackGlyph);
  harness.run_frames(3);
  EXPECT_FALSE(ui::glyphs_on_their_way()) << "asked for again";
}

TEST(AddedGlyphs, PastTheBoundNewCharactersShowAsTheReplacementGlyph) {
  // More ideographs than the bound, in three lines of the body font.
  constexpr unsigned int kFirst = 0x4E00;
  constexpr unsigned int kCount = ui::kMostAddedGlyphs + 900;
  std::vector<std::string> lines(3);
  for (unsigned int i = 0; i < kCount; ++i) lines[i * 3 / kCount] += utf8(kFirst + i);
  UiHarness harness([&] {
    ImGui::Begin("lines", nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (const std::string& line : lines) ui::label(line);
    ImGui::End();
  });
  harness.run_frames(1);
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const ImFont& body = *ui::font(ui::FontFace::Regular, ui::kBodyTextSize);
  const float letter_row = body.FindGlyphNoFallback('A')->V0 * static_cast<float>(atlas.TexHeight);
  harness.settle_fonts();

  std::size_t added = 0;
  for (unsigned int i = 0; i < kCount; ++i) {
    const ImFontGlyph* glyph = body.FindGlyphNoFallback(static_cast<ImWchar>(kFirst + i));
    if (glyph != nullptr) {
      ++added;
    } else {
      EXPECT_EQ(body.FindGlyph(static_cast<ImWchar>(kFirst + i)), body.FallbackGlyph);
    }
  }
  EXPECT_EQ(added, ui::kMostAddedGlyphs);
  EXPECT_LE(atlas.TexHeight, 2048) << "the texture every GLES 3 device takes";
  EXPECT_EQ(harness.font_patches().texture_height, atlas.TexHeight);
  for (const window_input::FontAtlasPatch& patch : harness.font_patches().glyphs) {
    EXPECT_LE(patch.x + patch.width, atlas.TexWidth);
    EXPECT_LE(patch.y + patch.height, atlas.TexHeight);
  }
  EXPECT_NEAR(body.FindGlyphNoFallback('A')->V0 * static_cast<float>(atlas.TexHeight), letter_row,
              1e-3f)
      << "a glyph built before reads the same texel row of the grown texture";
}

}  // namespace
}  // namespace hollesmirn::native
