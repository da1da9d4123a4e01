#include "native/ui/kit/fonts.hpp"

// Sections: faces and sizes; characters shown; which fonts drew what they lack; glyphs on their
// way; adding glyphs to the built atlas; building the atlas.

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"
#include "native/ui/kit/fonts_atlas_shelves.hpp"
#include "native/ui/kit/fonts_glyph_maker.hpp"
#include "native/ui/kit/fonts_glyph_raster.hpp"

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
  // Characters beyond the fixed ranges this font was seen to lack and was given: waiting, on
  // their way or in the atlas. Kept for good, so text measured since keeps its size.
  std::set<ImWchar> added;
};

std::array<FontSlot, kFaceSizes.size()>& slots() {
  static std::array<FontSlot, kFaceSizes.size()> fonts;
  return fonts;
}

// ---- characters shown ---------------------------------------------------------------------------

struct ShownCharacters {
  std::uint64_t fills = 0;
  std::set<ImWchar> now;  // shown since the last refresh, beyond the fixed ranges
  // Of those, the ones noted since the last font was asked for: a widget notes its text, then
  // asks for the font it draws it with.
  std::set<ImWchar> unattributed;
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

// ---- glyphs on their way ------------------------------------------------------------------------

// A batch is drawn on the glyph maker's thread, and at most one starts in each interval: the
// frames that take the glyphs in (and lay text out again) come at most ten times a second.
constexpr std::size_t kGlyphsPerBatch = 256;
constexpr std::chrono::milliseconds kBatchInterval{100};
// The texture never grows past the height every GLES 3 device takes.
constexpr int kMostAtlasRows = 2048;
// The texture grows by at least this, then by as much as it already grew (rows).
constexpr int kLeastGrowth = 128;

struct Wanted {
  std::size_t font;
  ImWchar character;
};

struct AddedGlyphs {
  std::size_t given = 0;  // glyphs given to fonts, at most kMostAddedGlyphs
  std::deque<Wanted> waiting;
  std::size_t on_their_way = 0;
  std::bitset<0x10000> in_no_font;  // characters neither a face nor the fallback font draws
  std::optional<AtlasShelves> shelves;
  int built_rows = 0;  // the atlas's height as the toolkit built it
  std::optional<std::chrono::steady_clock::time_point> last_batch;
  bool told_full = false;
  bool told_texture_full = false;
};

AddedGlyphs& added_glyphs() {
  static AddedGlyphs glyphs;
  return glyphs;
}

GlyphMaker& glyph_maker() {
  static GlyphMaker maker;
  return maker;
}

void give(std::size_t font, const std::set<ImWchar>& characters) {
  AddedGlyphs& glyphs = added_glyphs();
  FontSlot& slot = slots()[font];
  for (ImWchar character : characters) {
    if (glyphs.in_no_font[character] || slot.added.contains(character)) continue;
    if (glyphs.given >= kMostAddedGlyphs) {
      if (!std::exchange(glyphs.told_full, true)) {
        log::warn(kFontsLogTarget, "font atlas full: new characters show as the replacement glyph",
                  {{"glyphs", static_cast<std::uint64_t>(glyphs.given)}});
      }
      return;
    }
    slot.added.insert(character);
    ++glyphs.given;
    glyphs.waiting.push_back(Wanted{font, character});
  }
}

void start_batch_when_due() {
  AddedGlyphs& glyphs = added_glyphs();
  if (glyphs.waiting.empty() || glyph_maker().busy()) return;
  const auto now = std::chrono::steady_clock::now();
  if (glyphs.last_batch && now - *glyphs.last_batch < kBatchInterval) return;
  std::vector<GlyphOrder> orders;
  const std::size_t count = std::min(glyphs.waiting.size(), kGlyphsPerBatch);
  for (std::size_t i = 0; i < count; ++i) {
    const Wanted wanted = glyphs.waiting[i];
    const ImFont* font = slots()[wanted.font].font;
    const ImFontConfig* config = font != nullptr ? font->ConfigData : nullptr;
    orders.push_back(GlyphOrder{wanted.font, kFaceSizes[wanted.font].face,
                                kFaceSizes[wanted.font].size,
                                config != nullptr ? config->OversampleH : 1,
                                config != nullptr ? config->OversampleV : 1, wanted.character});
  }
  if (!glyph_maker().start(std::move(orders))) return;
  glyphs.waiting.erase(glyphs.waiting.begin(), glyphs.waiting.begin() + count);
  glyphs.on_their_way = count;
  glyphs.last_batch = now;
}

// ---- which fonts drew what they lack ------------------------------------------------------------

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

// ---- adding glyphs to the built atlas -----------------------------------------------------------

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

// The texture takes `rows`: every texture coordinate the atlas holds keeps its texel.
void grow_texture(ImFontAtlas& atlas, int rows, window_input::FontAtlasPatches& patches) {
  const float ratio = static_cast<float>(atlas.TexHeight) / static_cast<float>(rows);
  for (ImFont* font : atlas.Fonts) {
    for (ImFontGlyph& glyph : font->Glyphs) {
      glyph.V0 *= ratio;
      glyph.V1 *= ratio;
    }
  }
  atlas.TexUvWhitePixel.y *= ratio;
  for (ImVec4& line : atlas.TexUvLines) {
    line.y *= ratio;
    line.w *= ratio;
  }
  atlas.TexHeight = rows;
  atlas.TexUvScale.y = 1.0f / static_cast<float>(rows);
  patches.texture_height = rows;
}

struct PlacedGlyph {
  MadeGlyph* made;
  CellPlace at;
};

// Places the batch's glyphs in the texture, growing it when they need rows; a glyph with no
// place is dropped (it stays given, and shows as the replacement glyph).
std::vector<PlacedGlyph> place_glyphs(ImFontAtlas& atlas, std::vector<MadeGlyph>& made,
                                      window_input::FontAtlasPatches& patches) {
  AddedGlyphs& glyphs = added_glyphs();
  const int padding = atlas.TexGlyphPadding;
  std::vector<PlacedGlyph> placed;
  for (MadeGlyph& glyph : made) {
    if (!glyph.glyph) continue;
    CellPlace at;
    if (glyph.glyph->width > 0) {
      const std::optional<CellPlace> cell =
          glyphs.shelves->place(glyph.glyph->width + padding, glyph.glyph->height + padding);
      if (!cell) {
        if (!std::exchange(glyphs.told_texture_full, true)) {
          log::warn(kFontsLogTarget,
                    "font texture full: new characters show as the replacement "
                    "glyph");
        }
        continue;
      }
      at = *cell;
    }
    placed.push_back(PlacedGlyph{&glyph, at});
  }
  const int needed = glyphs.shelves->rows_used();
  if (needed > atlas.TexHeight) {
    const int grown = atlas.TexHeight + std::max(kLeastGrowth, atlas.TexHeight - glyphs.built_rows);
    grow_texture(atlas, std::min(kMostAtlasRows, std::max(needed, grown)), patches);
  }
  return placed;
}

void add_to_font(ImFontAtlas& atlas, ImFont& font, const PlacedGlyph& placed) {
  const GlyphCoverage& glyph = *placed.made->glyph;
  const ImFontConfig* config = font.ConfigData;
  const float offset_x = config != nullptr ? config->GlyphOffset.x : 0.0f;
  const float offset_y = (config != nullptr ? config->GlyphOffset.y : 0.0f) + IM_ROUND(font.Ascent);
  const ImVec2 scale = atlas.TexUvScale;
  const float u0 = static_cast<float>(placed.at.x) * scale.x;
  const float v0 = static_cast<float>(placed.at.y) * scale.y;
  const float u1 = static_cast<float>(placed.at.x + glyph.width) * scale.x;
  const float v1 = static_cast<float>(placed.at.y + glyph.height) * scale.y;
  font.AddGlyph(config, placed.made->order.character, glyph.x0 + offset_x, glyph.y0 + offset_y,
                glyph.x1 + offset_x, glyph.y1 + offset_y, u0, v0, u1, v1, glyph.advance);
}

// Takes a drawn batch into the atlas: glyphs into their fonts, pixels into the patches.
void take_in(ImFontAtlas& atlas, std::vector<MadeGlyph>& made,
             window_input::FontAtlasPatches& patches) {
  AddedGlyphs& glyphs = added_glyphs();
  glyphs.on_their_way = 0;
  for (const MadeGlyph& glyph : made) {
    if (glyph.glyph) continue;
    // No font draws it: never asked for again, and it takes no place under the bound.
    glyphs.in_no_font.set(glyph.order.character);
    if (slots()[glyph.order.font].added.erase(glyph.order.character) > 0) --glyphs.given;
  }
  std::vector<PlacedGlyph> placed = place_glyphs(atlas, made, patches);
  std::vector<bool> touched(slots().size(), false);
  for (const PlacedGlyph& each : placed) {
    const std::size_t index = each.made->order.font;
    ImFont* font = slots()[index].font;
    if (font == nullptr) continue;
    // The toolkit keeps its Tab glyph last and makes it again when the index is rebuilt.
    if (!touched[index] && !font->Glyphs.empty() && font->Glyphs.back().Codepoint == '\t') {
      font->Glyphs.pop_back();
    }
    touched[index] = true;
    add_to_font(atlas, *font, each);
    GlyphCoverage& glyph = *each.made->glyph;
    if (glyph.width > 0) {
      patches.glyphs.push_back(window_input::FontAtlasPatch{
          each.at.x, each.at.y, glyph.width, glyph.height, std::move(glyph.coverage)});
    }
  }
  for (std::size_t i = 0; i < touched.size(); ++i) {
    if (!touched[i]) continue;
    slots()[i].font->BuildLookupTable();
    end_index_before_replacement(*slots()[i].font);
  }
  ++shown_characters().fills;
}

// ---- building the atlas -------------------------------------------------------------------------

// The atlas reads the bytes in place: handed over as its own, it would copy nothing but free
// them, and otherwise it copies them, once per font. Taking the ownership back right after
// leaves one copy of each file (the program image) shared by every size.
ImFont* add_face(ImFontAtlas& atlas, FaceSize wanted) {
  const std::span<const std::uint8_t> data = builtin_face_file(wanted.face);
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;
  const ImWchar* ranges =
      wanted.size <= kLargestBodySize ? kTextRanges.data() : kTitleRanges.data();
  ImFont* added =
      atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                 static_cast<int>(data.size()), wanted.size, &config, ranges);
  if (!atlas.ConfigData.empty()) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
  return added;
}

}  // namespace

void install_fonts(ImFontAtlas& atlas) {
  // A fresh atlas holds none of the glyphs added to the last one.
  glyph_maker().drop();
  AddedGlyphs& glyphs = added_glyphs();
  const std::bitset<0x10000> in_no_font = glyphs.in_no_font;
  glyphs = AddedGlyphs{};
  glyphs.in_no_font = in_no_font;
  ++shown_characters().fills;
  atlas.Clear();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (std::size_t i = 0; i < kFaceSizes.size(); ++i) {
    slots()[i].added.clear();
    slots()[i].font = add_face(atlas, kFaceSizes[i]);
  }
  // Built here, so the index can be trimmed; the renderer uploads the pixels and frees them.
  if (atlas.Build()) {
    for (ImFont* font : atlas.Fonts) end_index_before_replacement(*font);
  }
  glyphs.built_rows = atlas.TexHeight;
  glyphs.shelves.emplace(atlas.TexWidth, atlas.TexHeight, kMostAtlasRows);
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

bool refresh_fonts(ImFontAtlas& atlas, window_input::FontAtlasPatches& patches) {
  ShownCharacters& characters = shown_characters();
  if (!characters.now.empty()) {
    // Text drawn without asking for a font is drawn with the toolkit's default one.
    give(0, characters.unattributed);
    characters.unattributed.clear();
    // Text drawn with another font than the one asked for next shows that font's fallback
    // glyph.
    const ImDrawData* drawn =
        ImGui::GetCurrentContext() != nullptr ? ImGui::GetDrawData() : nullptr;
    if (drawn != nullptr && worth_looking(characters, *drawn)) {
      for (std::size_t i : slots_that_fell_back(*drawn)) give(i, characters.now);
    }
    characters.now.clear();
  }
  bool changed = false;
  if (std::optional<std::vector<MadeGlyph>> made = glyph_maker().take_finished()) {
    take_in(atlas, *made, patches);
    changed = true;
  }
  start_batch_when_due();
  return changed;
}

bool glyphs_on_their_way() {
  const AddedGlyphs& glyphs = added_glyphs();
  return !glyphs.waiting.empty() || glyph_maker().busy();
}

std::uint64_t fonts_filled() { return shown_characters().fills; }

ImFont* font(FontFace face, float size) {
  std::size_t best = kFaceSizes.size();
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < kFaceSizes.size(); ++i) {
    if (slots()[i].font == nullptr || kFaceSizes[i].face != face) continue;
    const float distance = std::fabs(kFaceSizes[i].size - size);
    if (best == kFaceSizes.size() || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  if (best == kFaceSizes.size()) return ImGui::GetFont();
  ShownCharacters& characters = shown_characters();
  give(best, characters.unattributed);
  characters.unattributed.clear();
  return slots()[best].font;
}

}  // namespace hollesmirn::native::ui
