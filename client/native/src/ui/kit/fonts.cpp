/*
 * Loads the embedded DejaVu faces into the toolkit atlas at a fixed set of sizes and records each
 * loaded font in a UI-thread-only list. font() looks a face and size up in that list, so
 * install_fonts must run first. Each install empties the list before refilling it.
 */
#include "ui/kit/fonts.hpp"

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "assets/embedded_assets.hpp"

namespace hollesmirn::native::ui {
namespace {

// Latin-1, Latin Extended-A, general punctuation (– — ‘ ’ “ ” • …) and the arrows.
constexpr std::array<ImWchar, 9> kTextRanges = {0x0020, 0x017F, 0x2010, 0x205E, 0x2190,
                                                0x21FF, 0xFFFD, 0xFFFD, 0};
// Titles and headings are short fixed texts: ASCII and punctuation are enough.
constexpr std::array<ImWchar, 5> kTitleRanges = {0x0020, 0x00FF, 0x2010, 0x205E, 0};
// Only fonts above this size get the reduced title ranges. That means Bold 28, 36 and 38. Every
// other size gets the full text ranges, including Bold 20.
constexpr float kLargestBodySize = 20.0f;

struct LoadedFont {
  FontFace face;
  float size;
  ImFont* font;
};

// UI thread only, like the toolkit itself.
std::vector<LoadedFont>& loaded_fonts() {
  // A function-local static with no lock, so it is only touched from the UI thread.
  static std::vector<LoadedFont> fonts;
  return fonts;
}

std::span<const std::uint8_t> face_data(FontFace face) {
  switch (face) {
    case FontFace::Bold:
      return assets::dejavu_sans_bold();
    case FontFace::Oblique:
      return assets::dejavu_sans_oblique();
    case FontFace::Regular:
      break;
  }
  return assets::dejavu_sans();
}

void add_font(ImFontAtlas& atlas, FontFace face, float size) {
  const std::span<const std::uint8_t> data = face_data(face);
  ImFontConfig config;
  // The bytes live in the program image; the atlas must not free them.
  config.FontDataOwnedByAtlas = false;
  const ImWchar* ranges = size <= kLargestBodySize ? kTextRanges.data() : kTitleRanges.data();
  ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                             static_cast<int>(data.size()), size, &config, ranges);
  // A font the atlas fails to add is not recorded, so font() falls back to the nearest size that
  // did load.
  if (added != nullptr) loaded_fonts().push_back({face, size, added});
}

}  // namespace

void install_fonts(ImFontAtlas& atlas) {
  // Clearing the list keeps a repeated install from adding duplicate entries.
  loaded_fonts().clear();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  // Regular 15 is added here once and is deliberately absent from the loop below.
  add_font(atlas, FontFace::Regular, kBodyTextSize);
  for (float size : {11.0f, 12.0f, 13.0f, 14.0f, 16.0f, 18.0f, 20.0f}) {
    add_font(atlas, FontFace::Regular, size);
  }
  for (float size : {12.0f, 14.0f, 15.0f, 16.0f, 18.0f, 20.0f, 28.0f, 36.0f, 38.0f}) {
    add_font(atlas, FontFace::Bold, size);
  }
  for (float size : {11.0f, 15.0f}) add_font(atlas, FontFace::Oblique, size);
}

ImFont* font(FontFace face, float size) {
  ImFont* best = nullptr;
  float best_distance = 0.0f;
  for (const LoadedFont& loaded : loaded_fonts()) {
    if (loaded.face != face) continue;
    // Only a strictly smaller distance replaces the current best, so a tie keeps the size added
    // earlier. For example, Regular 19 finds 18 and 20 at distance 1 each, and 18 wins.
    const float distance = std::fabs(loaded.size - size);
    if (best == nullptr || distance < best_distance) {
      best = loaded.font;
      best_distance = distance;
    }
  }
  // With no font of that face loaded, the toolkit's current font is returned.
  return best != nullptr ? best : ImGui::GetFont();
}

}  // namespace hollesmirn::native::ui
