/*
 * Operations on half-open pixel rectangles, none of which normalises its result. Intersection and
 * bounding only take the larger or smaller corners, so the intersection of two rectangles that do
 * not meet comes back inverted, and callers test empty(). subtract cuts one rectangle into bands
 * around a hole. subtract_all applies that for each hole in turn. merged_down_to keeps a list no
 * longer than a cap by merging the pair that costs the least extra area.
 */
#include "window_input/render/pixel_rect.hpp"

#include <algorithm>
#include <limits>

namespace hollesmirn::window_input {

// Apart rectangles give an inverted result: [0,10) and [20,30) give x0 20 and x1 10, so empty() is
// true and area() is 0.
PixelRect intersection(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// An empty rectangle's corners still stretch the bounds, so callers leave empty ones out first.
PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The product is taken in 64 bits: 50000 × 50000 is 2.5e9, which would overflow an int.
std::int64_t area(const PixelRect& r) {
  return r.empty() ? 0 : static_cast<std::int64_t>(r.width()) * r.height();
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

PixelRect moved(const PixelRect& r, int dx, int dy) {
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

// Example: from {0,0,10,10} with hole {3,3,6,6} gives {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and
// {6,3,10,6}, which cover 30+40+9+12 = 91 pixels, the 100 less the hole's 9.
std::vector<PixelRect> subtract(const PixelRect& from, const PixelRect& hole) {
  const PixelRect cut = intersection(from, hole);
  // No overlap leaves `from` whole, or nothing when `from` is itself empty, so no piece returned
  // is ever empty.
  if (cut.empty()) return from.empty() ? std::vector<PixelRect>{} : std::vector<PixelRect>{from};
  std::vector<PixelRect> left;
  // Full-width bands above and below the hole, then the parts beside it.
  if (cut.y0 > from.y0) left.push_back({from.x0, from.y0, from.x1, cut.y0});
  if (cut.y1 < from.y1) left.push_back({from.x0, cut.y1, from.x1, from.y1});
  if (cut.x0 > from.x0) left.push_back({from.x0, cut.y0, cut.x0, cut.y1});
  if (cut.x1 < from.x1) left.push_back({cut.x1, cut.y0, from.x1, cut.y1});
  return left;
}

// Each hole cuts every piece left by the holes before it, so the count can grow up to fourfold per
// hole.
std::vector<PixelRect> subtract_all(std::vector<PixelRect> from, std::span<const PixelRect> holes) {
  for (const PixelRect& hole : holes) {
    std::vector<PixelRect> left;
    for (const PixelRect& rect : from) {
      for (const PixelRect& piece : subtract(rect, hole)) left.push_back(piece);
    }
    from = std::move(left);
  }
  return from;
}

std::vector<PixelRect> merged_down_to(std::span<const PixelRect> rects, std::size_t cap) {
  // A cap of 0 is taken as 1, so the merge below always has a pair to choose from.
  cap = std::max<std::size_t>(cap, 1);
  std::vector<PixelRect> merged;
  // The list grows to one past the cap before it is merged back down.
  merged.reserve(cap + 1);
  for (const PixelRect& rect : rects) {
    if (rect.empty()) continue;
    // A rectangle that lies inside one already kept adds nothing.
    if (std::any_of(merged.begin(), merged.end(),
                    [&](const PixelRect& kept) { return contains(kept, rect); })) {
      continue;
    }
    merged.push_back(rect);
    if (merged.size() <= cap) continue;
    std::size_t best_i = 0;
    std::size_t best_j = 1;
    std::int64_t best_growth = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < merged.size(); ++i) {
      for (std::size_t j = i + 1; j < merged.size(); ++j) {
        // Touching rectangles such as {0,0,10,10} and {10,0,20,10} grow by 200-100-100 = 0.
        // Overlapping ones can give a negative growth and win first.
        const std::int64_t growth =
            area(bounding(merged[i], merged[j])) - area(merged[i]) - area(merged[j]);
        // The strict comparison keeps the first pair found when two pairs tie.
        if (growth < best_growth) {
          best_growth = growth;
          best_i = i;
          best_j = j;
        }
      }
    }
    // j is always greater than i, so erasing j leaves i's merged rectangle in place.
    merged[best_i] = bounding(merged[best_i], merged[best_j]);
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(best_j));
  }
  return merged;
}

}  // namespace hollesmirn::window_input
