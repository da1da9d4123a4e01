/*
 * Keeps the touches that are down across frames, keyed by device and touch id, and turns each
 * frame's touch events into a two-finger pan and pinch. update applies the events in order to the
 * stored list, then compares only touches present both before and after the frame: the centroid's
 * shift is the pan, and the ratio of mean distances from the centroid is the pinch.
 */
#include "native/viewer/touch_gesture.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace hollesmirn::native {
namespace {

namespace wi = window_input;

struct Pair {
  wi::Vec2 before;
  wi::Vec2 after;
};

// Callers pass at least two pairs, so n is never zero.
wi::Vec2 centroid(const std::vector<Pair>& pairs, bool after) {
  wi::Vec2 sum;
  for (const Pair& pair : pairs) {
    const wi::Vec2 p = after ? pair.after : pair.before;
    sum.x += p.x;
    sum.y += p.y;
  }
  const auto n = static_cast<float>(pairs.size());
  return {sum.x / n, sum.y / n};
}

float spread(const std::vector<Pair>& pairs, wi::Vec2 centre, bool after) {
  float total = 0.0F;
  for (const Pair& pair : pairs) {
    const wi::Vec2 p = after ? pair.after : pair.before;
    total += std::hypot(p.x - centre.x, p.y - centre.y);
  }
  return total / static_cast<float>(pairs.size());
}

}  // namespace

TouchGesture::Motion TouchGesture::update(const wi::FrameInput& input) {
  // Taken before the events, so a touch that began this frame has no earlier position and counts
  // for neither pan nor pinch.
  const std::vector<Touch> before = touches_;
  bool any_touch = false;
  for (const auto& event : input.events) {
    const auto* touch = std::get_if<wi::TouchEvent>(&event);
    if (touch == nullptr) continue;
    any_touch = true;
    auto found = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& known) {
      return known.device_id == touch->device_id && known.touch_id == touch->touch_id;
    });
    const bool lifted =
        touch->phase == wi::TouchPhase::End || touch->phase == wi::TouchPhase::Cancel;
    // A lift of an unknown touch is ignored; a move of an unknown touch adds it.
    if (lifted) {
      if (found != touches_.end()) touches_.erase(found);
    } else if (found != touches_.end()) {
      found->position = touch->position;
    } else {
      touches_.push_back({touch->device_id, touch->touch_id, touch->position});
    }
  }
  if (touches_.size() < 2) return {};
  Motion motion{.active = true, .translation = {}, .pinch = 1.0F};
  // No touch events means no finger moved: still active, with no pan and a pinch of 1.
  if (!any_touch) return motion;

  std::vector<Pair> stayed;
  for (const Touch& now : touches_) {
    for (const Touch& then : before) {
      if (then.device_id == now.device_id && then.touch_id == now.touch_id) {
        stayed.push_back({then.position, now.position});
      }
    }
  }
  if (stayed.size() < 2) return motion;
  const wi::Vec2 from = centroid(stayed, false);
  const wi::Vec2 to = centroid(stayed, true);
  motion.translation = {to.x - from.x, to.y - from.y};
  const float spread_before = spread(stayed, from, false);
  // Fingers on one point give a spread of 0, so the pinch stays 1 rather than dividing by zero; a
  // spread of 50 that becomes 100 gives a pinch of 2.
  if (spread_before > 0.0F) motion.pinch = spread(stayed, to, true) / spread_before;
  return motion;
}

}  // namespace hollesmirn::native
