// The paste step: the clipboard's text as a paste takes it, and whether it is copied files.

#include "window_input/window_system/clipboard_paste.hpp"

#include <gtest/gtest.h>

#include "base/log/log_sink.hpp"
#include "test_support.hpp"

namespace hollesmirn::window_input {
namespace {

TEST(ClipboardPaste, TextWithLineFeedsOrNothing) {
  const struct {
    std::optional<std::string> clipboard;
    std::string text;
  } cases[] = {
      {"a\r\nb", "a\nb"}, {"\r\n", "\n"},     {"a\rb\r", "a\rb\r"},  // a lone carriage return stays
      {"", ""},           {std::nullopt, ""},  // no text, or a read that failed
  };
  for (const auto& c : cases) {
    auto store = std::make_unique<testing::ScriptedClipboard>(c.clipboard);
    const testing::ScriptedClipboard& read = *store;
    DesktopClipboard clipboard(nullptr, std::move(store));
    const ClipboardPaste paste = read_clipboard_paste(clipboard);
    EXPECT_EQ(paste.text, c.text) << c.clipboard.value_or("(none)");
    EXPECT_FALSE(paste.copied_files);
    EXPECT_EQ(read.reads, 1) << "one request: an owner may answer only once";
  }
}

// Only an owner's copied-file target makes a paste of files; a text that merely reads like a
// file list pastes as text, and so does what this clipboard wrote itself.
TEST(ClipboardPaste, CopiedFilesNeedTheOwnersCopiedFileTarget) {
  const struct {
    const char* name;
    const char* text;
    bool owner_lists_files;
    bool written_here;
    bool copied_files;
  } cases[] = {
      {"file manager", "x-special/nautilus-clipboard\ncopy\nfile:///tmp/a", true, false, true},
      {"file address", "file:///tmp/a", true, false, true},
      {"text only", "copy\nfile:///home/u/.ssh/id_rsa", false, false, false},
      {"menu words", "Edit\r\nCut\r\nCopy\r\nPaste", false, false, false},
      {"not a file list", "report.pdf", true, false, false},
      {"written here", "copy\nfile:///tmp/a", true, true, false},
      {"written here, line ends", "copy\r\nfile:///tmp/a", true, true, false},
  };
  for (const auto& c : cases) {
    auto store = std::make_unique<testing::ScriptedClipboard>(c.text);
    store->lists_files = c.owner_lists_files;
    DesktopClipboard clipboard(nullptr, std::move(store));
    if (c.written_here) clipboard.set(c.text);
    EXPECT_EQ(read_clipboard_paste(clipboard).copied_files, c.copied_files) << c.name;
  }
}

// A read that failed is one ERROR line; a clipboard holding only copied files (no text) is
// normal and logs below WARN.
TEST(ClipboardPaste, AFailedReadLogsOneErrorAndNoTextNone) {
  const struct {
    std::string read_error;
    int errors;
  } cases[] = {{"X11 selection read timed out", 1}, {std::string(kClipboardHoldsNoText), 0}};
  for (const auto& c : cases) {
    log::CaptureSink capture;
    auto store = std::make_unique<testing::ScriptedClipboard>(std::nullopt);
    store->read_error = c.read_error;
    DesktopClipboard clipboard(nullptr, std::move(store));
    (void)read_clipboard_paste(clipboard);
    int errors = 0;
    int warnings = 0;
    for (const auto& event : capture.events()) {
      errors += event.level == log::Level::Error ? 1 : 0;
      warnings += event.level == log::Level::Warn ? 1 : 0;
    }
    EXPECT_EQ(errors, c.errors) << c.read_error;
    EXPECT_EQ(warnings, 0) << c.read_error;
  }
}

}  // namespace
}  // namespace hollesmirn::window_input
