// What the fonts keep: every size reads the one copy of its font file, a character beyond the
// fixed ranges joins only the fonts that show it, and the glyph index that ends before the
// replacement character still draws it as the toolkit would.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <set>

#include "native/assets/embedded_assets.hpp"
#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/widgets.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using testing::UiHarness;

constexpr ImWchar kCyrillicZhe = 0x0416;  // Ж, beyond the fixed ranges, in DejaVu
constexpr const char* kZhe = "\xD0\x96";

TEST(KitFontsSharing, EverySizeReadsTheProgramsOneCopyOfItsFile) {
  UiHarness harness([] {
    ImGui::Begin("line");
    ui::label(kZhe, ui::TextLook{12.0f});
    ImGui::End();
  });
  harness.settle_fonts();
  ASSERT_NE(ui::font(ui::FontFace::Regular, 12.0f)->FindGlyphNoFallback(kCyrillicZhe), nullptr);
  const std::set<const void*> files = {assets::dejavu_sans().data(),
                                       assets::dejavu_sans_bold().data(),
                                       assets::dejavu_sans_oblique().data()};
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_EQ(atlas.ConfigData.Size, 21) << "the shown character joined the built atlas in place";
  for (const ImFontConfig& config : atlas.ConfigData) {
    EXPECT_TRUE(files.contains(config.FontData)) << config.Name;
    EXPECT_FALSE(config.FontDataOwnedByAtlas) << config.Name;
  }
}

TEST(KitFontsSharing, ACharacterJoinsTheFontsThatShowItEvenWhenNotAskedForThem) {
  UiHarness harness([] {
    ImGui::Begin("line");
    ui::label(kZhe, ui::TextLook{12.0f});
    // Noted, then drawn with a font other than the one asked for next.
    ui::note_shown_text(kZhe);
    ImGui::PushFont(ui::font(ui::FontFace::Bold, 20.0f));
    ImGui::PopFont();
    ImGui::PushFont(ui::font(ui::FontFace::Bold, 14.0f));
    ImGui::TextUnformatted(kZhe);
    ImGui::PopFont();
    ImGui::End();
  });
  harness.settle_fonts();
  EXPECT_NE(ui::font(ui::FontFace::Regular, 12.0f)->FindGlyphNoFallback(kCyrillicZhe), nullptr);
  EXPECT_NE(ui::font(ui::FontFace::Bold, 14.0f)->FindGlyphNoFallback(kCyrillicZhe), nullptr)
      << "drawn as its fallback glyph, then given the character";
  EXPECT_NE(ui::font(ui::FontFace::Bold, 20.0f)->FindGlyphNoFallback(kCyrillicZhe), nullptr)
      << "asked for right after the note";
  EXPECT_EQ(ui::font(ui::FontFace::Regular, 16.0f)->FindGlyphNoFallback(kCyrillicZhe), nullptr)
      << "a font that never showed it";
}

TEST(KitFontsSharing, MissingCharactersAndTheReplacementCharacterDrawAsItsGlyph) {
  UiHarness harness([] {});
  harness.run_frames(1);
  const ImFont& body = *ui::font(ui::FontFace::Regular, ui::kBodyTextSize);
  ASSERT_NE(body.FallbackGlyph, nullptr);
  EXPECT_EQ(body.FallbackGlyph->Codepoint, unsigned{IM_UNICODE_CODEPOINT_INVALID});
  EXPECT_LT(body.IndexLookup.Size, 0x3000) << "the index ends after the last other glyph";
  EXPECT_EQ(body.IndexAdvanceX.Size, body.IndexLookup.Size);
  for (const ImWchar missing :
       {ImWchar{IM_UNICODE_CODEPOINT_INVALID}, ImWchar{0x4E2D}, ImWchar{0x2FFF}, ImWchar{0x0416}}) {
    EXPECT_EQ(body.FindGlyph(missing), body.FallbackGlyph) << missing;
    EXPECT_EQ(body.GetCharAdvance(missing), body.FallbackGlyph->AdvanceX) << missing;
  }
  const char* replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(body.CalcTextSizeA(body.FontSize, 1000.0f, 0.0f, replacement).x,
            body.FallbackGlyph->AdvanceX);
  EXPECT_NE(body.FindGlyph(0x2193), body.FallbackGlyph) << "the last of the fixed arrows";
}

}  // namespace
}  // namespace hollesmirn::native
