/*
 * Turns glyph orders into drawn glyphs on a worker thread, so drawing and reading the fallback
 * font file never hold up a frame. make_glyphs draws each order from its built-in face, and only
 * when that face lacks the character from the fallback font, which is read at most once per batch.
 * GlyphMaker runs one batch at a time: start spawns the thread, take_finished joins it and hands
 * back the result once the finished flag is set, and drop joins without taking anything.
 */
#include "native/ui/kit/fonts_glyph_maker.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "native/ui/kit/fallback_font.hpp"

namespace hollesmirn::native::ui {
namespace {

// The fallback font of one batch, read when a character first needs it.
class BatchFallback {
 public:
  // The read happens on the first call only: read_ is set before reading, so a failed read is not
  // retried within the batch and later calls return null.
  const stbtt_fontinfo* get() {
    if (!read_) {
      read_ = true;
      file_ = read_fallback_font();
      const int offset =
          file_.empty() ? -1 : stbtt_GetFontOffsetForIndex(file_.data().data(), file_.face_index());
      usable_ = offset >= 0 && stbtt_InitFont(&info_, file_.data().data(), offset) != 0;
    }
    return usable_ ? &info_ : nullptr;
  }

 private:
  bool read_ = false;
  bool usable_ = false;
  FallbackFont file_;
  stbtt_fontinfo info_{};
};

// Dense ideographs drawn at whole pixels across: a third of the width of the built-in faces'
// threefold glyphs, and the texture is the program's largest memory.
constexpr int kFallbackOversample = 1;

}  // namespace

std::vector<MadeGlyph> make_glyphs(const std::vector<GlyphOrder>& orders) {
  BatchFallback fallback;
  std::vector<MadeGlyph> made;
  made.reserve(orders.size());
  for (const GlyphOrder& order : orders) {
    MadeGlyph glyph{order, std::nullopt};
    const stbtt_fontinfo& face = builtin_face(order.face);
    // Index 0 means the face lacks the character, which sends the order to the fallback font.
    if (const int index = stbtt_FindGlyphIndex(&face, order.character); index != 0) {
      glyph.glyph = draw_glyph(face, index, order.size, order.oversample_x, order.oversample_y);
    } else if (const stbtt_fontinfo* other = fallback.get()) {
      if (const int found = stbtt_FindGlyphIndex(other, order.character); found != 0) {
        glyph.glyph =
            draw_glyph(*other, found, order.size, kFallbackOversample, kFallbackOversample);
      }
    }
    made.push_back(std::move(glyph));
  }
  return made;
}

bool GlyphMaker::start(std::vector<GlyphOrder> orders) {
  // The thread stays joinable until take_finished or drop joins it, so a finished but untaken
  // batch also blocks a new start.
  if (thread_.joinable()) return false;
  finished_.store(false, std::memory_order_relaxed);
  made_.clear();
  try {
    thread_ = std::thread([this, orders = std::move(orders)] {
      pthread_setname_np(pthread_self(), "glyph-maker");
      made_ = make_glyphs(orders);
      // The release store pairs with the acquire load in take_finished, making made_ visible once
      // the flag reads true.
      finished_.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::optional<std::vector<MadeGlyph>> GlyphMaker::take_finished() {
  if (!thread_.joinable() || !finished_.load(std::memory_order_acquire)) return std::nullopt;
  thread_.join();
  // Leaves made_ empty for the next batch.
  return std::exchange(made_, {});
}

void GlyphMaker::drop() {
  if (thread_.joinable()) thread_.join();
  made_.clear();
}

}  // namespace hollesmirn::native::ui
