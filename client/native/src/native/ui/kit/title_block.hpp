#pragma once
// A heading and a line of text in light, in a column centred horizontally (the file-drop
// overlay draws it on its brand fill).

#include <string_view>

namespace hollesmirn::native::ui {

void draw_title_labels(std::string_view heading, std::string_view line);
void draw_title(std::string_view heading, std::string_view line);

}  // namespace hollesmirn::native::ui
