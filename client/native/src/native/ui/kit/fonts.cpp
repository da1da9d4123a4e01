#include "native/ui/kit/fonts.hpp"

// Sections: faces and sizes; characters shown; which fonts drew what they lack; building the
// atlas.

#include <imgui_internal.h>
#include <stb_truetype.h>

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

// Always in the atlas: what the program's own texts use (ASCII and Latin-1, general
// punctuation: – — ‘ ’ “ ” • …, the euro sign, the arrows ← ↑ → ↓) and the replacement
// character, which the toolkit draws for any character a font lacks. Any other character a
// text shows joins the fonts that drew it, between frames.
constexpr std::array<ImWchar, 11> kTextRanges = {0x0020, 0x00FF, 0x2010, 0x205E, 0x20AC, 0x20AC,
                                                 0x2190, 0x2193, 0xFFFD, 0xFFFD, 0};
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

// One per entry of kFaceSizes. The state below is the UI thread's, like the toolkit itself.
struct FontSlot {
  ImFont* font = nullptr;  // none when the face did not load
  // Characters beyond the fixed ranges this font was seen to lack; kept for good, so text
  // measured since keeps its size.
  std::set<ImWchar> added;
};

std::array<FontSlot, kFaceSizes.size()>& slots() {
  static std::array<FontSlot, kFaceSizes.size()> fonts;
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

// Whether the built-in face has a glyph of its own for `character`.
bool face_has(FontFace face, ImWchar character) {
  static const auto infos = [] {
    std::array<stbtt_fontinfo, 3> loaded{};
    for (FontFace each : {FontFace::Regular, FontFace::Bold, FontFace::Oblique}) {
      const std::span<const std::uint8_t> data = face_data(each);
      stbtt_InitFont(&loaded[static_cast<std::size_t>(each)], data.data(),
                     stbtt_GetFontOffsetForIndex(data.data(), 0));
    }
    return loaded;
  }();
  return stbtt_FindGlyphIndex(&infos[static_cast<std::size_t>(face)], character) != 0;
}

// ---- characters shown ---------------------------------------------------------------------------

struct ShownCharacters {
  std::uint64_t fills = 0;
  std::set<ImWchar> now;  // shown since the last refresh, beyond the fixed ranges
  // Of those, the ones noted since the last font was asked for: a widget notes its text, then
  // asks for the font it draws it with.
  std::set<ImWchar> unattributed;
  bool grew = false;  // some font was given characters since the last fill
  // What the last look at the drawn frame saw, so an unchanged frame is not looked at again.
  std::set<ImWchar> last_looked;
  int last_vertices = -1;
  int refreshes_since_look = 0;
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

// ---- which fonts drew what they lack ------------------------------------------------------------

void give(FontSlot& slot, const std::set<ImWchar>& characters) {
  for (ImWchar character : characters)
    shown_characters().grew |= slot.added.insert(character).second;
}

// A character a font lacks is drawn as the font's fallback glyph, whose atlas corner no other
// glyph shares: the slots whose fallback glyph is in the frame drawn last. Glyphs cut by a clip
// rectangle have other corners; they are seen once whole.
std::vector<std::size_t> slots_that_fell_back(const ImDrawData& drawn) {
  struct Corner {
    ImVec2 uv;
    std::size_t slot;
  };
  std::vector<Corner> corners;
  for (std::size_t i = 0; i < slots().size(); ++i) {
    const ImFont* font = slots()[i].font;
    if (font == nullptr || font->FallbackGlyph == nullptr || !font->FallbackGlyph->Visible) {
      continue;
    }
    corners.push_back({ImVec2(font->FallbackGlyph->U0, font->FallbackGlyph->V0), i});
  }
  std::sort(corners.begin(), corners.end(),
            [](const Corner& a, const Corner& b) { return a.uv.x < b.uv.x; });
  std::vector<bool> fell_back(slots().size(), false);
  for (int list = 0; list < drawn.CmdListsCount; ++list) {
    for (const ImDrawVert& vertex : drawn.CmdLists[list]->VtxBuffer) {
      auto at = std::lower_bound(corners.begin(), corners.end(), vertex.uv.x,
                                 [](const Corner& c, float u) { return c.uv.x < u; });
      for (; at != corners.end() && at->uv.x == vertex.uv.x; ++at) {
        if (at->uv.y == vertex.uv.y) fell_back[at->slot] = true;
      }
    }
  }
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < fell_back.size(); ++i) {
    if (fell_back[i]) found.push_back(i);
  }
  return found;
}

// Looks at the drawn frame only when it may show something new: other characters, another
// amount of geometry, or now and then.
bool worth_looking(ShownCharacters& characters, const ImDrawData& drawn) {
  constexpr int kLookAtLeastEvery = 16;
  if (characters.now == characters.last_looked && drawn.TotalVtxCount == characters.last_vertices &&
      ++characters.refreshes_since_look < kLookAtLeastEvery) {
    return false;
  }
  characters.last_looked = characters.now;
  characters.last_vertices = drawn.TotalVtxCount;
  characters.refreshes_since_look = 0;
  return true;
}

// ---- building the atlas -------------------------------------------------------------------------

// Pairs of (first, last) ending in 0, as the atlas wants them.
std::vector<ImWchar> ranges_of(const std::set<ImWchar>& characters) {
  std::vector<ImWchar> ranges;
  for (ImWchar character : characters) {
    ranges.push_back(character);
    ranges.push_back(character);
  }
  ranges.push_back(0);
  return ranges;
}

// Glyph ranges the atlas reads when it builds: they must live as long as the fill.
std::vector<std::vector<ImWchar>>& kept_ranges() {
  static std::vector<std::vector<ImWchar>> ranges;
  return ranges;
}

const ImWchar* keep_ranges(std::vector<ImWchar> ranges) {
  kept_ranges().push_back(std::move(ranges));
  return kept_ranges().back().data();
}

// The atlas reads the bytes in place: handed over as its own, it would copy nothing but free
// them, and otherwise it copies them, once per font. Taking the ownership back right after
// leaves one copy of each file (the program image, or read once) shared by every size.
ImFont* add_face(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float size,
                 const ImWchar* ranges, bool merge, int face_index = 0) {
  ImFontConfig config;
  config.FontNo = face_index;
  config.FontDataOwnedByAtlas = true;
  config.MergeMode = merge;
  ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                             static_cast<int>(data.size()), size, &config, ranges);
  if (!atlas.ConfigData.empty()) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
  return added;
}

// The fallback font of one fill, read when a font first needs it and dropped once the atlas
// is built: the glyphs are then in the atlas, and the next fill reads the file again.
struct FillFallback {
  bool read = false;
  FallbackFont font;

  const FallbackFont& get() {
    if (!read) font = read_fallback_font();
    read = true;
    return font;
  }
};

void add_font(ImFontAtlas& atlas, FaceSize wanted, FontSlot& slot, FillFallback& fill_fallback) {
  const ImWchar* fixed = wanted.size <= kLargestBodySize ? kTextRanges.data() : kTitleRanges.data();
  slot.font = add_face(atlas, face_data(wanted.face), wanted.size, fixed, false);
  if (slot.font == nullptr || slot.added.empty()) return;
  // What DejaVu has comes from DejaVu; the installed fallback fills in the rest.
  std::set<ImWchar> lacking;
  for (ImWchar character : slot.added) {
    if (!face_has(wanted.face, character)) lacking.insert(character);
  }
  if (lacking.size() != slot.added.size()) {
    add_face(atlas, face_data(wanted.face), wanted.size, keep_ranges(ranges_of(slot.added)), true);
  }
  if (lacking.empty()) return;
  const FallbackFont& fallback = fill_fallback.get();
  if (!fallback.data.empty()) {
    add_face(atlas, fallback.data, wanted.size, keep_ranges(ranges_of(lacking)), true,
             fallback.face_index);
  }
}

// The toolkit indexes glyphs up to the highest code point a font has, and the replacement
// character at U+FFFD would make that 65,534 entries for every font. Past the end of the index
// the toolkit draws the fallback glyph, which is that very character, and with its advance: the
// index can end after the other glyphs and draw the same.
void end_index_before_replacement(ImFont& font) {
  if (font.FallbackChar != IM_UNICODE_CODEPOINT_INVALID || font.FallbackGlyph == nullptr) return;
  unsigned int highest = 0;
  for (const ImFontGlyph& glyph : font.Glyphs) {
    const unsigned int codepoint = glyph.Codepoint;
    if (codepoint != IM_UNICODE_CODEPOINT_INVALID) highest = std::max(highest, codepoint);
  }
  const int size = static_cast<int>(highest) + 1;
  if (size >= font.IndexLookup.Size) return;
  ImVector<float> advances;
  advances.resize(size);
  std::copy_n(font.IndexAdvanceX.Data, size, advances.Data);
  font.IndexAdvanceX.swap(advances);
  ImVector<ImWchar> lookup;
  lookup.resize(size);
  std::copy_n(font.IndexLookup.Data, size, lookup.Data);
  font.IndexLookup.swap(lookup);
}

}  // namespace

void install_fonts(ImFontAtlas& atlas) {
  ++shown_characters().fills;
  shown_characters().grew = false;
  atlas.Clear();
  kept_ranges().clear();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  FillFallback fallback;
  for (std::size_t i = 0; i < kFaceSizes.size(); ++i) {
    add_font(atlas, kFaceSizes[i], slots()[i], fallback);
  }
  // Built here, so the index can be trimmed; the renderer uploads the pixels and frees them.
  const bool built = atlas.Build();
  if (built) {
    for (ImFont* font : atlas.Fonts) end_index_before_replacement(*font);
  }
  // The fallback's bytes go now. Were the atlas ever built again without a fill, those entries
  // would read a DejaVu face instead, which lacks their characters: never freed memory.
  if (!fallback.font.data.empty()) {
    const std::span<const std::uint8_t> stand_in = assets::dejavu_sans();
    for (ImFontConfig& config : atlas.ConfigData) {
      if (config.FontData != fallback.font.data.data()) continue;
      config.FontData = const_cast<std::uint8_t*>(stand_in.data());
      config.FontDataSize = static_cast<int>(stand_in.size());
      config.FontNo = 0;
    }
  }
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
    if (in_fixed_ranges(wide)) continue;
    characters.now.insert(wide);
    characters.unattributed.insert(wide);
  }
}

bool refresh_fonts(ImFontAtlas& atlas) {
  ShownCharacters& characters = shown_characters();
  if (characters.now.empty()) return false;
  // Text drawn without asking for a font is drawn with the toolkit's default one.
  give(slots().front(), characters.unattributed);
  characters.unattributed.clear();
  // Text drawn with another font than the one asked for next shows that font's fallback glyph.
  const ImDrawData* drawn = ImGui::GetCurrentContext() != nullptr ? ImGui::GetDrawData() : nullptr;
  if (drawn != nullptr && worth_looking(characters, *drawn)) {
    for (std::size_t i : slots_that_fell_back(*drawn)) give(slots()[i], characters.now);
  }
  characters.now.clear();
  if (!characters.grew) return false;
  install_fonts(atlas);
  return true;
}

std::uint64_t fonts_filled() { return shown_characters().fills; }

ImFont* font(FontFace face, float size) {
  FontSlot* best = nullptr;
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < kFaceSizes.size(); ++i) {
    FontSlot& slot = slots()[i];
    if (slot.font == nullptr || kFaceSizes[i].face != face) continue;
    const float distance = std::fabs(kFaceSizes[i].size - size);
    if (best == nullptr || distance < best_distance) {
      best = &slot;
      best_distance = distance;
    }
  }
  if (best == nullptr) return ImGui::GetFont();
  ShownCharacters& characters = shown_characters();
  give(*best, characters.unattributed);
  characters.unattributed.clear();
  return best->font;
}

}  // namespace hollesmirn::native::ui
