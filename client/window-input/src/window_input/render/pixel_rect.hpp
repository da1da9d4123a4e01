#pragma once
// Rectangles of window (or image) pixels and the few operations the draw step does on them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hollesmirn::window_input {

// Pixels [x0, x1) × [y0, y1), rows counted from the top.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
  [[nodiscard]] int width() const { return x1 - x0; }
  [[nodiscard]] int height() const { return y1 - y0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

[[nodiscard]] PixelRect intersection(const PixelRect& a, const PixelRect& b);
[[nodiscard]] PixelRect bounding(const PixelRect& a, const PixelRect& b);
[[nodiscard]] std::int64_t area(const PixelRect& r);
[[nodiscard]] bool contains(const PixelRect& outer, const PixelRect& inner);
[[nodiscard]] PixelRect moved(const PixelRect& r, int dx, int dy);

// What is left of `from` outside `hole`: at most four rectangles, none empty.
[[nodiscard]] std::vector<PixelRect> subtract(const PixelRect& from, const PixelRect& hole);

// What is left of each of `from` outside every one of `holes`.
[[nodiscard]] std::vector<PixelRect> subtract_all(std::vector<PixelRect> from,
                                                  std::span<const PixelRect> holes);

// `rects` (empty ones left out) merged into at most `cap` rectangles covering all of them: each
// one joins the list in turn, and whenever the list holds more than `cap` the two whose bounding
// rectangle grows least are merged. The work is in proportion to the rectangles given.
[[nodiscard]] std::vector<PixelRect> merged_down_to(std::span<const PixelRect> rects,
                                                    std::size_t cap);

}  // namespace hollesmirn::window_input
