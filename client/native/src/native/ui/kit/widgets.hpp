#pragma once
// The few widgets every screen is built from, each a thin layer over the toolkit that sets
// the font, size and colour and reports what it drew to the DrawnItemRecorder. Texts always
// go through TextUnformatted: server and peer texts are never a format string.

#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/fonts.hpp"

namespace hollesmirn::native::ui {

struct TextLook {
  float size = kBodyTextSize;
  FontFace face = FontFace::Regular;
  ImU32 colour = colours::ink;
};

inline TextLook strong(float size, ImU32 colour) { return TextLook{size, FontFace::Bold, colour}; }

// An empty vertical gap of `points` between the previous item and the next.
void space(float points);

// A text at the cursor; wrapped at the cursor's column plus `wrap_width` when that is given.
void label(std::string_view text, TextLook look = {},
           std::optional<float> wrap_width = std::nullopt);

// A text centred in a column of `column_width` that starts at the cursor's x; a text wider
// than the column is wrapped at its edge.
void centred_label(std::string_view text, TextLook look, float column_width);

// Moves the cursor so that an item `item_width` wide is centred in a column `column_width`
// wide that starts at `column_x`.
void centre_next_item(float column_x, float column_width, float item_width);

// The size `text` takes in `look`.
ImVec2 text_size(std::string_view text, TextLook look);

// A filled button (brand fill, light text) at least `min_size`; true when clicked.
bool primary_button(std::string_view text, TextLook look, ImVec2 min_size, bool enabled = true);

// A plain button with ink text; true when clicked.
bool plain_button(std::string_view text, TextLook look = {});

// A row as wide as the column and as high as `text`, highlighted while `selected`, with the
// text drawn over it as a label (never read as a toolkit id, so "##" cuts nothing); true when
// clicked. `index` tells rows with the same text apart.
bool selectable_text(std::size_t index, std::string_view text, bool selected, TextLook look = {});

// A clickable text, underlined while hovered; true when clicked.
bool link(std::string_view text, TextLook look);

// A single-line text field `width` wide with an inner margin of 8 × 6, bound to `value`.
// `name` identifies the field (and names it for the recorder); it is not drawn.
bool text_field(std::string_view name, std::string& value, float width, bool masked = false);

// A check box with its label; true when toggled.
bool check_box(std::string_view text, bool& value);

// A drop-down `width` wide showing `choices[selected]`; true when a choice was picked.
bool choice_box(std::string_view name, std::span<const std::string_view> choices,
                std::size_t& selected, float width);

// The image fitted into `box` with its proportions kept, at the cursor.
void image_fitted(ImTextureID texture, ImVec2 image_size, ImVec2 box);
// The size `image_size` takes fitted into `box`.
ImVec2 fitted_size(ImVec2 image_size, ImVec2 box);

// The toolkit's busy spinner: an arc turning with the toolkit's clock.
void busy_spinner(float radius = 10.0f);
// True when an item that moves by itself (a spinner) was drawn since the last call.
[[nodiscard]] bool take_moving_items();

}  // namespace hollesmirn::native::ui
