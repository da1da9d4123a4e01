#pragma once
// A text field for values that background work may change while the user edits them (a
// rejected code or answer is emptied by the task that sent it). The toolkit keeps its own
// edit buffer for the focused field and would otherwise keep showing, and write back, the
// old text; this field reloads that buffer whenever the bound value was changed elsewhere.

#include <string>
#include <string_view>

#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {

// Keeps the characters a field accepts; applied to every edit, typed or pasted.
using FieldFilter = std::string (*)(std::string_view typed);

struct LiveFieldOptions {
  bool masked = false;
  TextLook look{};
  FieldFilter filter = nullptr;
};

// A single-line field `width` wide with an inner margin of 8 × 6, bound to `value`; `name`
// identifies it (and names it for the recorder). True when the user changed the value.
// Entered by Tab, it shows the caret at the end of its text, nothing selected.
bool live_text_field(std::string_view name, std::string& value, float width,
                     const LiveFieldOptions& options = {});

// Overwrites and forgets the toolkit's edit buffer (text, initial text and undo history), so
// a password or code that was just sent does not stay in the toolkit's memory.
void forget_text_edits();

}  // namespace hollesmirn::native::ui
