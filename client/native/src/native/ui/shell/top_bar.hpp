#pragma once
// The top bar outside a session: the application menu.

namespace hollesmirn::native::ui {

// The menu's three items; each sets or toggles its window's flag.
void draw_app_menu_items(bool& about_open, bool& v1_features_open, bool& diagnostics_open);
// The menu button "Hollesmirn Client" and its pop-up.
void draw_app_menu(bool& about_open, bool& v1_features_open, bool& diagnostics_open);
// The bar's content.
void draw_top_bar(bool& about_open, bool& v1_features_open, bool& diagnostics_open);

}  // namespace hollesmirn::native::ui
