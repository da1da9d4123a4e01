#pragma once
// Draws the glyphs that shown text needs and the atlas lacks, a batch at a time on a thread of
// its own, so no frame waits for the drawing or for the fallback font's file. Each glyph comes
// from the built-in face when it has the character, else from the installed fallback font
// (read from its file for the batch, then let go). The thread touches no toolkit state (the
// toolkit's allocator counts into its context): orders go in by value and glyphs come back by
// value. Started and read on the thread that owns the fonts.

#include <imgui.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "native/ui/kit/fonts.hpp"
#include "native/ui/kit/fonts_glyph_raster.hpp"

namespace hollesmirn::native::ui {

// One character wanted in one font of the atlas.
struct GlyphOrder {
  std::size_t font = 0;  // the font's place among the installed ones
  FontFace face = FontFace::Regular;
  float size = kBodyTextSize;
  int oversample_x = 1;  // how the built-in face's glyphs of this font were drawn
  int oversample_y = 1;
  ImWchar character = 0;
};

struct MadeGlyph {
  GlyphOrder order;
  std::optional<GlyphCoverage> glyph;  // none: neither the face nor the fallback font has it
};

class GlyphMaker {
 public:
  GlyphMaker() = default;
  GlyphMaker(const GlyphMaker&) = delete;
  GlyphMaker& operator=(const GlyphMaker&) = delete;
  ~GlyphMaker() { drop(); }

  // Starts drawing `orders`; false, and nothing started, while a batch is not yet taken or
  // when no thread could start.
  bool start(std::vector<GlyphOrder> orders);

  // A batch is drawn or being drawn and not yet taken.
  [[nodiscard]] bool busy() const { return thread_.joinable(); }

  // The drawn batch, once it is done; none while it is drawn or when none was started.
  [[nodiscard]] std::optional<std::vector<MadeGlyph>> take_finished();

  // Waits for the batch under way, if any, and forgets it.
  void drop();

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::vector<MadeGlyph> made_;  // the thread's until `finished_`
};

// What the thread does with one batch; exposed for the tests.
[[nodiscard]] std::vector<MadeGlyph> make_glyphs(const std::vector<GlyphOrder>& orders);

}  // namespace hollesmirn::native::ui
