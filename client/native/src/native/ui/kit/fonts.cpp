#include "native/ui/kit/fonts.hpp"

// Sections: faces and sizes; characters shown; building the atlas.

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "native/assets/embedded_assets.hpp"
#include "native/ui/kit/fallback_font.hpp"

namespace hollesmirn::native::ui {
namespace {

// ---- faces and sizes ----------------------------------------------------------------------------

// Always in the atlas: Latin (with Extended-A and -B), Greek, Cyrillic, general punctuation
// (– — ‘ ’ “ ” • …), sub- and superscripts, currency signs, letterlike symbols, arrows and the
// replacement character. Anything else is added once some text shows it.
constexpr std::array<ImWchar, 17> kTextRanges = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F,
                                                 0x2010, 0x205E, 0x2070, 0x20CF, 0x2100, 0x214F,
                                                 0x2190, 0x21FF, 0xFFFD, 0xFFFD, 0};
// Titles and headings are short fixed texts: ASCII and punctuation are enough.
constexpr std::array<ImWchar, 5> kTitleRanges = {0x0020, 0x00FF, 0x2010, 0x205E, 0};
constexpr float kLargestBodySize = 20.0f;

struct FaceSize {
  FontFace face;
  float size;
};

// The regular body font first: the atlas's first font is the toolkit's default.
constexpr std::array kFaceSizes = {
    FaceSize{FontFace::Regular, kBodyTextSize},
    FaceSize{FontFace::Regular, 11.0f},
    FaceSize{FontFace::Regular, 12.0f},
    FaceSize{FontFace::Regular, 13.0f},
    FaceSize{FontFace::Regular, 14.0f},
    FaceSize{FontFace::Regular, 16.0f},
    FaceSize{FontFace::Regular, 18.0f},
    FaceSize{FontFace::Regular, 20.0f},
    FaceSize{FontFace::Bold, 12.0f},
    FaceSize{FontFace::Bold, 13.0f},
    FaceSize{FontFace::Bold, 14.0f},
    FaceSize{FontFace::Bold, 15.0f},
    FaceSize{FontFace::Bold, 16.0f},
    FaceSize{FontFace::Bold, 17.0f},
    FaceSize{FontFace::Bold, 18.0f},
    FaceSize{FontFace::Bold, 20.0f},
    FaceSize{FontFace::Bold, 28.0f},
    FaceSize{FontFace::Bold, 36.0f},
    FaceSize{FontFace::Bold, 38.0f},
    FaceSize{FontFace::Oblique, 11.0f},
    FaceSize{FontFace::Oblique, 15.0f},
};

struct LoadedFont {
  FontFace face;
  float size;
  ImFont* font;
};

// The state below is the UI thread's, like the toolkit itself.
std::vector<LoadedFont>& loaded_fonts() {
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

// ---- characters shown ---------------------------------------------------------------------------

struct ShownCharacters {
  std::uint64_t fills = 0;
  std::set<ImWchar> added;    // in the atlas beyond the fixed ranges (when some font has them)
  std::set<ImWchar> pending;  // seen in shown text, not yet in the atlas
};

ShownCharacters& shown_characters() {
  static ShownCharacters characters;
  return characters;
}

bool in_fixed_ranges(ImWchar character) {
  for (std::size_t i = 0; kTextRanges[i] != 0; i += 2) {
    if (character >= kTextRanges[i] && character <= kTextRanges[i + 1]) return true;
  }
  return false;
}

// ---- building the atlas -------------------------------------------------------------------------

// Pairs of (first, last) ending in 0, as the atlas wants them; they must outlive the build.
std::vector<ImWchar>& added_ranges() {
  static std::vector<ImWchar> ranges;
  return ranges;
}

void collect_added_ranges() {
  std::vector<ImWchar>& ranges = added_ranges();
  ranges.clear();
  for (ImWchar character : shown_characters().added) {
    ranges.push_back(character);
    ranges.push_back(character);
  }
  ranges.push_back(0);
}

ImFont* add_face(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float size,
                 const ImWchar* ranges, bool merge, int face_index = 0) {
  ImFontConfig config;
  config.FontNo = face_index;
  // The bytes outlive the atlas (the program image, or read once); it must not free them.
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = merge;
  return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                    static_cast<int>(data.size()), size, &config, ranges);
}

void add_font(ImFontAtlas& atlas, FaceSize wanted) {
  const ImWchar* fixed = wanted.size <= kLargestBodySize ? kTextRanges.data() : kTitleRanges.data();
  ImFont* added = add_face(atlas, face_data(wanted.face), wanted.size, fixed, false);
  if (added == nullptr) return;
  loaded_fonts().push_back({wanted.face, wanted.size, added});
  if (shown_characters().added.empty()) return;
  // What DejaVu has comes from DejaVu; the installed fallback fills in the rest.
  add_face(atlas, face_data(wanted.face), wanted.size, added_ranges().data(), true);
  const FallbackFont fallback = fallback_font();
  if (!fallback.data.empty()) {
    add_face(atlas, fallback.data, wanted.size, added_ranges().data(), true, fallback.face_index);
  }
}

}  // namespace

void install_fonts(ImFontAtlas& atlas) {
  ++shown_characters().fills;
  atlas.Clear();
  loaded_fonts().clear();
  collect_added_ranges();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (FaceSize wanted : kFaceSizes) add_font(atlas, wanted);
}

void note_shown_text(std::string_view text) {
  ShownCharacters& characters = shown_characters();
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    unsigned int character = 0;
    at += std::max(ImTextCharFromUtf8(&character, at, end), 1);
    // Characters beyond the toolkit's 16-bit range cannot be drawn at all.
    if (character < 0x20 || character > IM_UNICODE_CODEPOINT_MAX) continue;
    const auto wide = static_cast<ImWchar>(character);
    if (in_fixed_ranges(wide) || characters.added.contains(wide)) continue;
    characters.pending.insert(wide);
  }
}

bool refresh_fonts(ImFontAtlas& atlas) {
  ShownCharacters& characters = shown_characters();
  if (characters.pending.empty()) return false;
  characters.added.merge(characters.pending);
  characters.pending.clear();
  install_fonts(atlas);
  return true;
}

std::uint64_t fonts_filled() { return shown_characters().fills; }

ImFont* font(FontFace face, float size) {
  ImFont* best = nullptr;
  float best_distance = 0.0f;
  for (const LoadedFont& loaded : loaded_fonts()) {
    if (loaded.face != face) continue;
    const float distance = std::fabs(loaded.size - size);
    if (best == nullptr || distance < best_distance) {
      best = loaded.font;
      best_distance = distance;
    }
  }
  return best != nullptr ? best : ImGui::GetFont();
}

}  // namespace hollesmirn::native::ui
