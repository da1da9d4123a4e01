/*
 * Builds, checks and serializes the format-list message that announces pasted files.
 * make_format_list derives the id from the sequence, is_valid_format_list is the check before
 * sending, and encode_format_list writes the JSON object field by field.
 */
#include "native/clipboard/clipboard_format_list.hpp"

#include <algorithm>

#include "base/text/unicode_whitespace.hpp"
#include "core/json/json_writer.hpp"

namespace hollesmirn::native {
namespace {

bool is_blank(std::string_view text) { return text::trim_unicode_whitespace(text).empty(); }

}  // namespace

ClipboardFormatList make_format_list(std::uint64_t sequence,
                                     std::vector<core::wire::ClipboardFileEntry> files) {
  // Sequence 7 gives the id "clipfiles-7", so the id is never blank, whatever the sequence.
  return ClipboardFormatList{"clipfiles-" + std::to_string(sequence), sequence, std::move(files)};
}

bool is_valid_format_list(const ClipboardFormatList& list) {
  if (is_blank(list.clipboard_id)) return false;
  if (list.files.empty() || list.files.size() > kMaxFormatListEntries) return false;
  return std::all_of(list.files.begin(), list.files.end(), [](const auto& entry) {
    // Only the relative path is searched for ".."; a name is only tested for being blank.
    return !is_blank(entry.name) && entry.relative_path.find("..") == std::string::npos;
  });
}

std::vector<std::uint8_t> encode_format_list(const ClipboardFormatList& list) {
  core::json::JsonWriter writer;
  writer.begin_object();
  core::json::write_string_field(writer, "kind", "format-list");
  core::json::write_string_field(writer, "clipboard_id", list.clipboard_id);
  core::json::write_u64_field(writer, "sequence", list.sequence);
  core::wire::write_clipboard_files_field(writer, list.files);
  writer.end_object();
  return writer.take_bytes();
}

}  // namespace hollesmirn::native
