#pragma once
// Keyboard use of the screens: Tab and Shift+Tab go through every control in reading order
// (text fields, buttons, links, check boxes, drop-downs) and Space works the control reached.
// The toolkit on its own tabs through text fields only, and shows no focus on the rest.

#include <imgui.h>

namespace hollesmirn::native::ui {

// Once per frame, before anything is drawn. Outside a session the toolkit's keyboard
// navigation is on; in one it is off, so that Tab and Space typed to the remote desktop
// work no control of the client.
void update_keyboard_navigation(bool enabled);

// Makes the items drawn during its life stops of Tab.
class TabStop {
 public:
  TabStop();
  ~TabStop();
  TabStop(const TabStop&) = delete;
  TabStop& operator=(const TabStop&) = delete;
};

// Draws the keyboard-focus frame around the last item for a control the toolkit draws none
// for (a bare clickable area).
void show_keyboard_focus_of_last_item();

// True when `key` was pressed in this frame (a repeat counts) and nothing took the press yet;
// the press is then taken: no widget drawn after this sees it (a text field would undo its
// edits on Escape). Escape is also taken from the keyboard navigation, which reads it again.
[[nodiscard]] bool take_key_press(ImGuiKey key);

}  // namespace hollesmirn::native::ui
