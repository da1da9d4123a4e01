/*
 * Forwards text to the window's relay with the shared tool time limit; images always fail with one
 * fixed message, and file lists go to the separate reader when one was given.
 */
#include "native/clipboard/window_clipboard.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "native/clipboard/command_line_clipboard.hpp"

namespace hollesmirn::native {
namespace {

constexpr std::string_view kTextOnly = "the window's clipboard carries text only";

}  // namespace

Expected<std::string, std::string> WindowClipboard::read_text() {
  return relay_->read_text(kClipboardToolTimeLimit);
}

Expected<void, std::string> WindowClipboard::write_text(std::string text) {
  return relay_->write_text(std::move(text), kClipboardToolTimeLimit);
}

Expected<std::vector<std::uint8_t>, std::string> WindowClipboard::read_png() {
  return unexpected(std::string(kTextOnly));
}

Expected<void, std::string> WindowClipboard::write_png(std::span<const std::uint8_t> /*png*/) {
  return unexpected(std::string(kTextOnly));
}

Expected<std::vector<std::string>, std::string> WindowClipboard::read_file_list() {
  // With no reader there are no copied files: an empty list, not an error.
  if (!file_lists_) return std::vector<std::string>{};
  return file_lists_->read_file_list();
}

}  // namespace hollesmirn::native
