#pragma once
// The desktop clipboard of a window on Wayland, as the clipboard bridge sees it: text through
// the window's own display connection (the UI thread answers, see WindowClipboardRelay), so
// the bridge's polling never takes the keyboard focus from the window the user types in.
// That connection carries text only. A list of copied files is read only when the user asks
// to paste files, through `wl-paste`, which takes the focus for that moment; images are not
// reached.

#include <memory>

#include "native/clipboard/local_clipboard.hpp"
#include "window_input/window_system/window_clipboard_relay.hpp"

namespace hollesmirn::native {

class WindowClipboard final : public LocalClipboard {
 public:
  // `file_lists` reads the copied-file list; null when no tool for it is installed.
  WindowClipboard(std::shared_ptr<window_input::WindowClipboardRelay> relay,
                  std::unique_ptr<LocalClipboard> file_lists)
      : relay_(std::move(relay)), file_lists_(std::move(file_lists)) {}

  Expected<std::string, std::string> read_text() override;
  Expected<void, std::string> write_text(std::string text) override;
  [[nodiscard]] bool takes_images() const override { return false; }
  Expected<std::vector<std::uint8_t>, std::string> read_png() override;
  Expected<void, std::string> write_png(std::span<const std::uint8_t> png) override;
  Expected<std::vector<std::string>, std::string> read_file_list() override;

 private:
  std::shared_ptr<window_input::WindowClipboardRelay> relay_;
  std::unique_ptr<LocalClipboard> file_lists_;
};

}  // namespace hollesmirn::native
