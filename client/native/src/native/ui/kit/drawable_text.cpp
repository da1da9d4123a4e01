/*
 * Bounds any drawn text to kDrawnTextBytes without splitting a UTF-8 character.
 */
#include "native/ui/kit/drawable_text.hpp"

#include "base/text/utf8.hpp"

namespace hollesmirn::native::ui {

std::string_view drawable_text(std::string_view text) {
  return hollesmirn::text::shorten_utf8(text, kDrawnTextBytes);
}

}  // namespace hollesmirn::native::ui
