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
  // Too big for every spot: as close to the first spot as the area allows.
  ImVec2 best = ImVec2(std::max(std::min(xs.front(), area.Max.x - kGap - size.x), area.Min.x),
                       std::max(std::min(ys.front(), area.Max.y - kGap - size.y), area.Min.y));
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

namespace {

ImRect main_work_area() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return ImRect(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                          viewport->WorkPos.y + viewport->WorkSize.y));
}

}  // namespace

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
  const ImVec2 spot = free_window_spot(size, taken, main_work_area());
  placed.rects.emplace_back(spot, ImVec2(spot.x + size.x, spot.y + size.y));
  ImGui::SetNextWindowPos(spot, ImGuiCond_Always);
}

bool floating_window_has_keys() {
  // Panels are the only windows that never come to the front; a pop-up counts as floating.
  const ImGuiWindow* focused = GImGui->NavWindow;
  return focused != nullptr &&
         (focused->RootWindow->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) == 0;
}

ImVec2 floating_window_room(ImRect area) {
  // Never so small that the title bar and a line of content could not show.
  constexpr float kLeast = 120.0f;
  return ImVec2(std::max(area.GetWidth() - 2.0f * kGap, kLeast),
                std::max(area.GetHeight() - kFirstSpot - kGap, kLeast));
}

void keep_window_inside(const char* title, ImVec2 default_size) {
  const ImRect area = main_work_area();
  const ImVec2 room = floating_window_room(area);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), room);
  const ImVec2 opening(std::min(default_size.x, room.x), default_size.y);
  ImGui::SetNextWindowSize(opening, ImGuiCond_FirstUseEver);
  const ImGuiWindow* self = ImGui::FindWindowByName(title);
  if (self == nullptr) {
    place_opening_window(title, ImVec2(opening.x, opening.y > 0.0f ? opening.y : room.y));
    return;
  }
  // Shown before: where it was, back inside when the main window shrank under it (leaving a
  // session's full screen).
  const ImVec2 size(std::min(self->SizeFull.x, room.x), std::min(self->SizeFull.y, room.y));
  const ImVec2 inside(std::max(std::min(self->Pos.x, area.Max.x - size.x), area.Min.x),
                      std::max(std::min(self->Pos.y, area.Max.y - size.y), area.Min.y));
  if (inside.x != self->Pos.x || inside.y != self->Pos.y) {
    ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
  }
}

}  // namespace hollesmirn::native::ui
