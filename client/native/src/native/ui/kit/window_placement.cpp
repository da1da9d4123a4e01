#include "native/ui/kit/window_placement.hpp"

#include <algorithm>
#include <vector>

namespace hollesmirn::native::ui {
namespace {

// Where the toolkit puts a window of its own accord: clear of a top bar.
constexpr float kFirstSpot = 60.0f;
constexpr float kGap = 8.0f;

// Background panels, pop-ups, tooltips and child windows are not floating windows.
constexpr ImGuiWindowFlags kNotFloating = ImGuiWindowFlags_NoBringToFrontOnFocus |
                                          ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup |
                                          ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_ChildMenu;

// The area of `rect` that taken windows cover (overlaps among them counted twice).
float covered_area(const ImRect& rect, std::span<const ImRect> taken) {
  float covered = 0.0f;
  for (const ImRect& other : taken) {
    const float width = std::min(rect.Max.x, other.Max.x) - std::max(rect.Min.x, other.Min.x);
    const float height = std::min(rect.Max.y, other.Max.y) - std::max(rect.Min.y, other.Min.y);
    if (width > 0.0f && height > 0.0f) covered += width * height;
  }
  return covered;
}

// Windows placed earlier in this frame: a window opened in the same frame as another has no
// size of its own yet.
struct PlacedThisFrame {
  int frame = -1;
  std::vector<ImRect> rects;
};

PlacedThisFrame& placed_this_frame() {
  static PlacedThisFrame placed;  // UI thread only, like the toolkit
  return placed;
}

}  // namespace

ImVec2 free_window_spot(ImVec2 size, std::span<const ImRect> taken, ImRect area) {
  std::vector<float> xs = {area.Min.x + kFirstSpot};
  std::vector<float> ys = {area.Min.y + kFirstSpot};
  for (const ImRect& other : taken) {
    xs.push_back(other.Max.x + kGap);
    ys.push_back(other.Max.y + kGap);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  ImVec2 best = ImVec2(xs.front(), ys.front());
  float best_covered = -1.0f;
  for (float y : ys) {
    for (float x : xs) {
      const ImRect rect(ImVec2(x, y), ImVec2(x + size.x, y + size.y));
      if (rect.Max.x > area.Max.x || rect.Max.y > area.Max.y) continue;
      const float covered = covered_area(rect, taken);
      if (covered == 0.0f) return rect.Min;
      if (best_covered < 0.0f || covered < best_covered) {
        best = rect.Min;
        best_covered = covered;
      }
    }
  }
  return best;
}

void place_opening_window(const char* title, ImVec2 expected_size) {
  const ImGuiContext& context = *GImGui;
  const ImGuiWindow* self = ImGui::FindWindowByName(title);
  if (self != nullptr && self->WasActive) return;
  // A window shown before keeps the size it had.
  const ImVec2 size = self != nullptr && self->SizeFull.x > 0.0f && self->SizeFull.y > 0.0f
                          ? self->SizeFull
                          : expected_size;
  PlacedThisFrame& placed = placed_this_frame();
  if (placed.frame != context.FrameCount) placed = PlacedThisFrame{context.FrameCount, {}};
  std::vector<ImRect> taken = placed.rects;
  for (const ImGuiWindow* window : context.Windows) {
    // The toolkit's implicit "Debug" window is there in every frame, drawn or not.
    if (window == self || window->IsFallbackWindow || (window->Flags & kNotFloating) != 0) {
      continue;
    }
    if (window->WasActive || window->Active) taken.push_back(window->Rect());
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImRect area(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                              viewport->WorkPos.y + viewport->WorkSize.y));
  const ImVec2 spot = free_window_spot(size, taken, area);
  placed.rects.emplace_back(spot, ImVec2(spot.x + size.x, spot.y + size.y));
  ImGui::SetNextWindowPos(spot, ImGuiCond_Always);
}

}  // namespace hollesmirn::native::ui
