#pragma once
// Points, sizes and rectangles in the toolkit's logical points (or, where a name says so,
// in the window system's pixels).

namespace hollesmirn::window_input {

struct Vec2 {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace hollesmirn::window_input
