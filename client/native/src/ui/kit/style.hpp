#pragma once
// The toolkit style: its light theme with the product's colours, applied every frame.

namespace hollesmirn::native::ui {

void apply_style();

}  // namespace hollesmirn::native::ui
