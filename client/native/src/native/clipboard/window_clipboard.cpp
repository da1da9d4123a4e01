#include "native/clipboard/window_clipboard.hpp"

#include <string>

#include "native/clipboard/command_line_clipboard.hpp"

namespace hollesmirn::native {

Expected<std::string, std::string> WindowClipboard::read_text() {
  return relay_->read_text(kClipboardToolTimeLimit);
}

Expected<void, std::string> WindowClipboard::write_text(std::string_view text) {
  return relay_->write_text(std::string(text), kClipboardToolTimeLimit);
}

Expected<RgbaImage, std::string> WindowClipboard::read_image() {
  return unexpected(std::string("the window's clipboard carries text only"));
}

Expected<void, std::string> WindowClipboard::write_image(const RgbaImage& /*image*/) {
  return unexpected(std::string("the window's clipboard carries text only"));
}

Expected<std::vector<std::string>, std::string> WindowClipboard::read_file_list() {
  if (!file_lists_) return std::vector<std::string>{};
  return file_lists_->read_file_list();
}

}  // namespace hollesmirn::native
