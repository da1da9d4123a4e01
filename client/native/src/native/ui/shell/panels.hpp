#pragma once
// Panels fixed to the main window: top panels stacked from the top edge, and a central
// panel filling what they leave. Floating windows always stay above them.

#include <imgui.h>

namespace hollesmirn::native::ui {

// The part of the window not yet taken by a panel in this frame.
struct PanelArea {
  ImVec2 min;
  ImVec2 max;
  // The whole main viewport.
  static PanelArea whole_window();
};

// A full-width panel at the top of `area`, as high as its content; takes its height from
// `area` when it ends.
class TopPanel {
 public:
  TopPanel(PanelArea& area, const char* id, ImU32 fill, float margin);
  ~TopPanel();
  TopPanel(const TopPanel&) = delete;
  TopPanel& operator=(const TopPanel&) = delete;

 private:
  PanelArea& area_;
};

// A panel filling `area`, scrolling vertically when its content is taller.
class CentralPanel {
 public:
  CentralPanel(const PanelArea& area, const char* id, ImU32 fill, float margin);
  ~CentralPanel();
  CentralPanel(const CentralPanel&) = delete;
  CentralPanel& operator=(const CentralPanel&) = delete;
};

}  // namespace hollesmirn::native::ui
