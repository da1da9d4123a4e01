#pragma once
// The desktop clipboard through its command-line tools: `xclip` on X11, `wl-paste` and
// `wl-copy` on Wayland. A read asks the owner for its targets first and then for one of
// them, so an owner that answers every target with the same bytes is not taken at its word.
// A write leaves the tool running in the background as the clipboard's owner until another
// program takes the clipboard. On X11 the server's word that the clipboard changed hands
// (X11ClipboardWatch) spares the reads while nothing is copied.

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/clipboard/local_clipboard.hpp"
#include "window_input/window_system/desktop_clipboard.hpp"
#include "window_input/window_system/x11_clipboard_watch.hpp"

namespace hollesmirn::native {

// Longest a clipboard tool may run; an owner that never answers costs the bridge this much.
inline constexpr std::chrono::milliseconds kClipboardToolTimeLimit{2000};
// The targets a copied-file list is read from, in order: GNOME's own list first, since a URI
// list may come with text aliases of the same bytes.
using window_input::kCopiedFileTargets;

// The clipboard the bridge uses: the window's own on a Wayland window (WindowClipboard, with
// `wl-paste` for copied-file lists), else `xclip` when DISPLAY is set (with the server's word
// of changes where it gives it), else the Wayland tools when WAYLAND_DISPLAY is set and both
// are on PATH (no window of ours to take the focus from); the error says what is missing.
[[nodiscard]] Expected<std::unique_ptr<LocalClipboard>, std::string> open_local_clipboard();

class CommandLineClipboard final : public LocalClipboard {
 public:
  enum class Tools { Xclip, WlClipboard };
  CommandLineClipboard(Tools tools, std::filesystem::path reader, std::filesystem::path writer)
      : tools_(tools), reader_(std::move(reader)), writer_(std::move(writer)) {}

  // Without a watch, the clipboard announces nothing and must be polled.
  [[nodiscard]] static std::unique_ptr<CommandLineClipboard> x11(
      std::filesystem::path xclip, std::unique_ptr<window_input::X11ClipboardWatch> watch = {});
  [[nodiscard]] static std::unique_ptr<CommandLineClipboard> wayland(std::filesystem::path paste,
                                                                     std::filesystem::path copy);

  Expected<std::string, std::string> read_text() override;
  Expected<void, std::string> write_text(std::string text) override;
  [[nodiscard]] bool takes_images() const override { return true; }
  Expected<std::vector<std::uint8_t>, std::string> read_png() override;
  Expected<void, std::string> write_png(std::span<const std::uint8_t> png) override;
  Expected<std::vector<std::string>, std::string> read_file_list() override;
  [[nodiscard]] int change_descriptor() const override;
  [[nodiscard]] bool take_change() override;

 private:
  [[nodiscard]] Expected<std::vector<std::string>, std::string> targets();
  [[nodiscard]] Expected<std::string, std::string> read_target(const std::string& target);
  [[nodiscard]] Expected<void, std::string> write_target(const std::string& target,
                                                         std::string bytes);

  Tools tools_;
  std::filesystem::path reader_;
  std::filesystem::path writer_;
  std::unique_ptr<window_input::X11ClipboardWatch> watch_;
};

}  // namespace hollesmirn::native
