// The transfer drawer, top to bottom:
//   area       floating frame in the bottom-right corner
//   header     "File transfers" and "Hide"
//   panel      upload controls, one row per transfer, older-rows count, the question
//              before a runnable download is opened, latest notice, audit section,
//              downloads-folder choice
//   requests   retry and notice dismissal, carried out after the panel is drawn
//
// Sections: drawing helpers; actions on a downloaded file; header; panel; the drawer.

#include "native/ui/session/transfer_drawer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/text/bounded_text.hpp"
#include "base/text/utf8.hpp"
#include "native/choosers/transfer_choosers.hpp"
#include "native/transfer/desktop_open.hpp"
#include "native/transfer/download_save.hpp"
#include "native/transfer/runnable_file.hpp"
#include "native/transfer/upload_sender.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/drawn_items.hpp"
#include "native/ui/kit/flow_row.hpp"
#include "native/ui/kit/viewport_fit.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/session/transfer_drawer_snapshot.hpp"
#include "native/ui/session/transfer_row_text.hpp"

namespace hollesmirn::native::ui {
namespace {

namespace fs = std::filesystem;
using Kind = TransferStatus::Kind;

// Gap between the drawer and the bottom-right corner of the viewport's work area.
constexpr float kCornerOffset = 12.0f;
constexpr float kInnerMargin = 10.0f;
constexpr float kDrawerWidth = 480.0f;
// Wider than kDrawerWidth, so every max of the two below comes out at 680.
constexpr float kBodyMinWidth = 680.0f;
// Fixed width of each transfer row's progress bar; the row's flow layout reserves this much for
// it.
constexpr float kBarWidth = 410.0f;

constexpr std::string_view kUploadsPlacement =
    "Uploads are placed inside the remote workspace at Home > Downloads > Uploads. The "
    "workspace also has a Hollesmirn Uploads shortcut.";

// Requests collected while the panel is drawn, carried out after it in the same frame.
struct DrawerRequests {
  // Local source of a failed upload whose Retry was clicked; at most one per frame, and a later
  // row's click overwrites an earlier one.
  std::optional<fs::path> retry_path;
  bool dismiss_notice = false;
  // The runnable download's question was answered: open it (true) or not (false).
  std::optional<bool> confirm_open;
};

// ---- drawing helpers ----------------------------------------------------------------------------

TextLook look(float size, ImU32 colour) { return TextLook{size, FontFace::Regular, colour}; }

// Call right after the item it explains, because it tests that item's hover state. The tip wraps
// at 35 font sizes.
void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  label(text, TextLook{}, ImGui::GetFontSize() * 35.0f);
  ImGui::EndTooltip();
}

// Frame padding on both sides plus the text's width, never less than min_width. For example, 60
// wide text with padding 4 gives 68.
float button_width(std::string_view text, const TextLook& text_look, float min_width = 0.0f) {
  return std::max(min_width,
                  text_size(text, text_look).x + 2.0f * ImGui::GetStyle().FramePadding.x);
}

// A button with its own fill, at least `min_size`. The text is drawn, not used as the
// toolkit's label, so a folder name holding "##" is shown whole.
bool filled_button(std::string_view id, std::string_view text, const TextLook& text_look,
                   ImU32 fill, ImVec2 min_size) {
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 content = text_size(text, text_look);
  const ImVec2 size(std::max(min_size.x, content.x + 2.0f * padding.x),
                    std::max(min_size.y, content.y + 2.0f * padding.y));
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
  // The "###" prefix makes the whole label hidden and the id alone decide identity, so two buttons
  // with equal text but different ids do not clash.
  const bool clicked = ImGui::Button(("###" + std::string(id)).c_str(), size);
  ImGui::PopStyleColor(3);
  const ImVec2 min = ImGui::GetItemRectMin();
  // Centres the text in the button, which may be wider or taller than the text because of
  // min_size.
  const ImVec2 text_at(min.x + (size.x - content.x) * 0.5f, min.y + (size.y - content.y) * 0.5f);
  ImFont* face = font(text_look.face, text_look.size);
  note_shown_text(text);
  ImGui::GetWindowDrawList()->AddText(face, face->FontSize, text_at, text_look.colour, text.data(),
                                      text.data() + text.size());
  // Registers the hand-drawn text as the button's own, since the toolkit's label is empty.
  record_last_item(ItemKind::Button, text, text_look.colour, text_look.size, text_look.face);
  return clicked;
}

// The toolkit's own bar text would hide whatever follows "##" in a file name, so the text is
// drawn here, where the toolkit puts it: just past the filled part, clipped to the bar.
void progress_bar_with_text(float fraction, std::string_view text) {
  // An empty overlay string stops the toolkit from printing its own percentage or text.
  ImGui::ProgressBar(fraction, ImVec2(kBarWidth, 0.0f), "");
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const ImGuiStyle& style = ImGui::GetStyle();
  const char* end = text.data() + text.size();
  const ImVec2 content = ImGui::CalcTextSize(text.data(), end, false);
  const float fill_end = min.x + (max.x - min.x) * fraction;
  const float lowest = min.x + style.FramePadding.x;
  // The text starts one item spacing past the fill and is kept between the left padding and a spot
  // where it still ends inside the bar. Take a bar from 0 to 410, fraction 0.5, ItemSpacing.x 8
  // and ItemInnerSpacing.x 4. Fill ends at 205 and the text would start at 213. With text 300 wide
  // the upper limit is 106, so it starts at 106. Text wider than the bar starts at the padding,
  // and the clip cuts it.
  const float x = std::clamp(fill_end + style.ItemSpacing.x, lowest,
                             std::max(lowest, max.x - content.x - style.ItemInnerSpacing.x));
  note_shown_text(text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(min, max, true);
  draw->AddText(ImVec2(x, min.y + (max.y - min.y - content.y) * 0.5f),
                ImGui::GetColorU32(ImGuiCol_Text), text.data(), end);
  draw->PopClipRect();
}

// ---- actions on a downloaded file ---------------------------------------------------------------

bool entry_readable(const fs::path& path) {
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status);
}

// An opener that starts but then fails says so later, as the notice `prefix` + its text; the
// table may be gone by then.
std::function<void(std::string)> late_notice(const std::shared_ptr<TransferState>& state,
                                             std::string prefix) {
  // Holds the table only weakly, so a pending opener keeps nothing alive. A failure reported after
  // the table is gone is dropped.
  return [table = std::weak_ptr<TransferState>(state),
          prefix = std::move(prefix)](std::string failure) {
    if (auto alive = table.lock()) push_notice(*alive, prefix + failure);
  };
}

std::optional<std::string> open_downloaded_file(const fs::path& path,
                                                std::function<void(std::string)> failed_later) {
  // Returns a reason on failure and nullopt on success; the caller turns a reason into a notice.
  if (!entry_readable(path)) return "path does not exist: " + path.string();
  if (auto opened = open_with_desktop(path, std::move(failed_later)); !opened) {
    return opened.error();
  }
  return std::nullopt;
}

std::optional<std::string> open_containing_folder(const fs::path& path,
                                                  std::function<void(std::string)> failed_later) {
  std::error_code error;
  // A directory opens itself and a file opens its parent. If is_directory fails it returns false,
  // so the parent is used.
  const fs::path folder = fs::is_directory(path, error) ? path : path.parent_path();
  // A bare file name with no directory part has an empty parent and lands here.
  if (folder.empty()) return "no containing folder for " + path.string();
  if (!entry_readable(folder)) return "folder does not exist: " + folder.string();
  if (auto opened = open_with_desktop(folder, std::move(failed_later)); !opened) {
    return opened.error();
  }
  return std::nullopt;
}

void open_download(const std::shared_ptr<TransferState>& state, const fs::path& path) {
  constexpr std::string_view kOpenFailed = "Open failed: ";
  // Failures known at once are pushed here; later ones come through late_notice with the same
  // prefix.
  if (auto failure = open_downloaded_file(path, late_notice(state, std::string(kOpenFailed)))) {
    push_notice(*state, std::string(kOpenFailed) + *failure);
  }
}

// ---- header -------------------------------------------------------------------------------------

void draw_transfer_hide_button(bool& transfer_drawer_open, float right_edge) {
  const TextLook hide_look = look(13.0f, colours::ink);
  ImGui::SameLine();
  // The max keeps "Hide" right after the title when the title is wider than the space before the
  // right edge.
  ImGui::SetCursorPosX(
      std::max(ImGui::GetCursorPosX(), right_edge - button_width("Hide", hide_look)));
  if (plain_button("Hide", hide_look)) transfer_drawer_open = false;
}

void draw_transfer_header(bool& transfer_drawer_open, float width) {
  const float left = ImGui::GetCursorPosX();
  label("File transfers", strong(17.0f, colours::light));
  draw_transfer_hide_button(transfer_drawer_open, left + width);
}

// ---- panel --------------------------------------------------------------------------------------

void draw_upload_controls(const TransferDrawerSnapshot& snapshot, const TransferContext& context,
                          bool& transfer_drawer_flag) {
  // Each place call is made before the item it sizes, so the row can decide whether the item still
  // fits on the current line.
  FlowRow row;
  if (context.abilities.file_upload) {
    const TextLook files_look = strong(15.0f, colours::ink);
    row.place(button_width("Upload files", files_look, 124.0f));
    if (filled_button("upload_files", "Upload files", files_look, colours::amber,
                      ImVec2(124.0f, 32.0f))) {
      upload_files_picker_thread_start(context);
    }
    const TextLook folder_look = strong(15.0f, colours::light);
    row.place(button_width("Upload folder", folder_look, 132.0f));
    if (filled_button("upload_folder", "Upload folder", folder_look, colours::accent,
                      ImVec2(132.0f, 32.0f))) {
      upload_folder_picker_thread_start(context);
    }
  } else {
    constexpr std::string_view kDisabled = "Upload disabled by session policy";
    const TextLook disabled_look = strong(14.0f, colours::amber);
    row.place(text_size(kDisabled, disabled_look).x);
    label(kDisabled, disabled_look);
  }
  // The flag passed in is the audit toggle: it shows or hides draw_audit_section below.
  const std::string_view audit = transfer_drawer_flag ? "Hide audit" : "Show audit";
  const TextLook audit_look = look(13.0f, colours::ink);
  row.place(button_width(audit, audit_look));
  if (plain_button(audit, audit_look)) transfer_drawer_flag = !transfer_drawer_flag;
  hover_text("Show transfer history, destination paths, and diagnostic breadcrumbs");
  if (snapshot.rows.empty()) {
    // Only a session that shows the two upload buttons is pointed at them.
    const std::string_view kIdle = context.abilities.file_upload
                                       ? "Idle - choose Upload files or Upload folder"
                                       : "Idle - no transfers yet";
    const TextLook idle_look = look(14.0f, colours::light);
    row.place(text_size(kIdle, idle_look).x);
    label(kIdle, idle_look);
  }
}

void draw_transfer_row_label(const TransferRecord& record) {
  // Built only while the pointer rests on the bar: it formats two byte counts.
  if (ImGui::IsItemHovered()) hover_text(transfer_row_tooltip(record));
}

void draw_download_actions(FlowRow& row, const TransferRecord& record, const fs::path& path,
                           const std::shared_ptr<TransferState>& state) {
  const TextLook action_look = look(12.0f, colours::ink);
  if (record.status.kind == Kind::Done) {
    row.place(button_width("Open", action_look));
    if (plain_button("Open", action_look)) {
      // The runnable check runs only for an existing entry. A missing file goes to open_download,
      // which reports "path does not exist".
      if (entry_readable(path) && may_run_when_opened(path)) {
        // A launcher or script would run, not show: the user is asked first.
        std::lock_guard lock(state->mutex);
        // Set under the table's mutex; the question appears from the next frame's snapshot, since
        // this frame's snapshot is already taken.
        state->open_to_confirm = path;
      } else {
        open_download(state, path);
      }
    }
    hover_text("Open the downloaded file on this computer");
  }
  // "Folder" is offered for a download row in any state, as long as it has a local path.
  row.place(button_width("Folder", action_look));
  if (plain_button("Folder", action_look)) {
    constexpr std::string_view kFolderFailed = "Open folder failed: ";
    if (auto failure =
            open_containing_folder(path, late_notice(state, std::string(kFolderFailed)))) {
      push_notice(*state, std::string(kFolderFailed) + *failure);
    }
  }
  hover_text("Open the local downloads folder on this computer");
}

void draw_upload_actions(FlowRow& row, const TransferRecord& record, DrawerRequests& requests) {
  if (record.status.kind == Kind::Done) {
    constexpr std::string_view kOpenUploads = "Open Hollesmirn Uploads in the remote workspace";
    const TextLook uploads_look = look(12.0f, colours::amber);
    row.place(text_size(kOpenUploads, uploads_look).x);
    label(kOpenUploads, uploads_look);
    hover_text(
        "In the remote desktop, open Hollesmirn Uploads or Files > Home > Downloads > Uploads");
  } else if (record.status.kind == Kind::Failed && record.local_path) {
    const TextLook retry_look = look(12.0f, colours::ink);
    row.place(button_width("Retry", retry_look));
    if (plain_button("Retry", retry_look)) requests.retry_path = *record.local_path;
    hover_text("Retry this local upload");
  }
}

void draw_transfer_rows(const TransferRecord& record, const std::shared_ptr<TransferState>& state,
                        DrawerRequests& requests, std::chrono::steady_clock::time_point now) {
  FlowRow row;
  row.place(kBarWidth);
  const std::string bar_text = transfer_bar_text(record, now);
  // Clamped again here so a bar fraction outside 0..1 cannot reach the bar or the text placement.
  const float fraction = std::clamp(transfer_fraction(record), 0.0f, 1.0f);
  // A failed row's empty bar is drawn in the danger colour, so it reads as failed at a glance.
  const bool failed = record.status.kind == Kind::Failed;
  if (failed) ImGui::PushStyleColor(ImGuiCol_FrameBg, colours::danger);
  progress_bar_with_text(fraction, bar_text);
  if (failed) ImGui::PopStyleColor();
  // Records the bar's text as a text item, since progress_bar_with_text draws it by hand.
  record_last_item(ItemKind::Text, bar_text, colours::ink, kBodyTextSize);
  draw_transfer_row_label(record);

  if (record.direction == TransferDirection::Download) {
    // A download without a local path yet gets neither Open nor Folder.
    if (record.local_path) draw_download_actions(row, record, *record.local_path, state);
  } else {
    draw_upload_actions(row, record, requests);
  }
}

void draw_open_confirmation(const fs::path& path, DrawerRequests& requests) {
  // The file name is made valid UTF-8 and passed through shown_name before it is quoted.
  const std::string name = text::shown_name(text::utf8_lossy(path.filename().native()));
  label("\"" + name + "\" can run programs on this computer. Open it only if you trust it.",
        strong(13.0f, colours::amber));
  const TextLook answer_look = look(12.0f, colours::ink);
  // Both answers are only recorded; draw_transfer_drawer acts on them after the panel is drawn.
  if (plain_button("Open anyway", answer_look)) requests.confirm_open = true;
  ImGui::SameLine();
  if (plain_button("Don't open", answer_look)) requests.confirm_open = false;
}

void draw_audit_section(const TransferDrawerSnapshot& snapshot) {
  space(6.0f);
  ImGui::Separator();
  space(6.0f);
  label("Transfer audit", strong(13.0f, colours::light));
  if (snapshot.rows.empty() && snapshot.breadcrumbs.empty()) {
    label("No transfer history yet", look(12.0f, colours::light));
  }
  for (const TransferRecord& record : snapshot.rows) {
    label(transfer_audit_line(record), look(12.0f, colours::light));
  }
  for (const std::string& crumb : snapshot.breadcrumbs) {
    label("diag: " + crumb, look(11.0f, colours::amber));
  }
}

void draw_downloads_dir_choice(const TransferDrawerSnapshot& snapshot,
                               const TransferContext& context) {
  const std::string text =
      "Save remote downloads to this PC: " + downloads_folder(snapshot.downloads_dir).string();
  if (filled_button("downloads_dir", text, look(12.0f, colours::light), colours::accent,
                    ImVec2(260.0f, 28.0f))) {
    downloads_dir_picker_thread_start(context);
  }
  hover_text("Click to choose where remote-to-local downloads are saved on this PC");
}

void draw_transfer_panel(const TransferDrawerSnapshot& snapshot, const TransferContext& context,
                         bool& transfer_drawer_flag, DrawerRequests& requests) {
  draw_upload_controls(snapshot, context, transfer_drawer_flag);
  if (context.abilities.file_upload) label(kUploadsPlacement, look(12.0f, colours::light));

  // One clock reading for all rows, so their elapsed times within a frame agree.
  const auto now = std::chrono::steady_clock::now();
  int index = 0;
  for (const TransferRecord& record : snapshot.rows) {
    // Rows repeat button labels ("Retry", "Folder"): give each its own id scope.
    ImGui::PushID(index++);
    draw_transfer_rows(record, context.state, requests, now);
    ImGui::PopID();
  }
  if (snapshot.hidden_count > 0) {
    label(std::to_string(snapshot.hidden_count) + " older transfer(s) hidden",
          look(12.0f, colours::light));
  }
  if (snapshot.open_to_confirm) draw_open_confirmation(*snapshot.open_to_confirm, requests);
  // Clicking the notice link dismisses it; the removal happens after the panel is drawn.
  if (snapshot.latest_notice && link(*snapshot.latest_notice, strong(13.0f, colours::amber))) {
    requests.dismiss_notice = true;
  }
  if (transfer_drawer_flag) draw_audit_section(snapshot);
  // The downloads folder can be chosen here only when downloads are allowed and uploads are not.
  if (context.abilities.file_download && !context.abilities.file_upload) {
    draw_downloads_dir_choice(snapshot, context);
  }
}

}  // namespace

// ---- the drawer ---------------------------------------------------------------------------------

void draw_transfer_drawer(bool& transfer_drawer_open, const TransferContext& context,
                          bool& transfer_drawer_flag) {
  // Always 680 with the constants above; the header's Hide button and the wrap position both use
  // it.
  const float width = std::max(kDrawerWidth, kBodyMinWidth);
  draw_transfer_header(transfer_drawer_open, width);
  // Without a transfer table only the header is drawn; there is nothing to snapshot.
  if (!context.state) return;
  // The panel draws only from this copy, and no table lock is held while drawing.
  const TransferDrawerSnapshot snapshot = take_transfer_drawer_snapshot(*context.state);

  DrawerRequests requests;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  draw_transfer_panel(snapshot, context, transfer_drawer_flag, requests);
  ImGui::PopTextWrapPos();

  // Requests run after the panel and the text-wrap pop, so the table is changed only between
  // drawing and the next frame's snapshot.
  if (requests.retry_path) start_upload(context, *requests.retry_path);
  if (requests.dismiss_notice) dismiss_latest_notice(*context.state);
  // The answer can be set only when the snapshot held a path, since the question is drawn only
  // then. The pending path is cleared under the lock before opening, so the question is not asked
  // again. The file opened is the snapshot's path.
  if (requests.confirm_open && snapshot.open_to_confirm) {
    {
      std::lock_guard lock(context.state->mutex);
      context.state->open_to_confirm.reset();
    }
    if (*requests.confirm_open) open_download(context.state, *snapshot.open_to_confirm);
  }
}

void draw_transfer_drawer_wrapper(bool& transfer_drawer_open, const TransferContext& context,
                                  bool& transfer_drawer_flag) {
  // The group makes the drawer's content a single item for the enclosing window's layout.
  ImGui::BeginGroup();
  draw_transfer_drawer(transfer_drawer_open, context, transfer_drawer_flag);
  ImGui::EndGroup();
}

void show_transfer_drawer(bool& transfer_drawer_open, bool& transfer_drawer_flag,
                          const TransferContext& context) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The (1, 1) pivot puts the window's bottom-right corner kCornerOffset inside the work area's
  // bottom-right corner on every frame.
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - kCornerOffset,
                                 viewport->WorkPos.y + viewport->WorkSize.y - kCornerOffset),
                          ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  // The body's minimum width is wider than the drawer's own, so the body decides.
  ImGui::SetNextWindowContentSize(ImVec2(std::max(kDrawerWidth, kBodyMinWidth), 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colours::brand);
  ImGui::PushStyleColor(ImGuiCol_Border, colours::amber);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kInnerMargin, kInnerMargin));
  // Run after the size and position hints, keeping the window inside the viewport with the same
  // margin.
  fit_next_window_to_viewport(kCornerOffset);
  constexpr ImGuiWindowFlags flags = kFittedBarFlags;
  if (ImGui::Begin("##transfer_drawer", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    draw_transfer_drawer_wrapper(transfer_drawer_open, context, transfer_drawer_flag);
  }
  // As in the notice, End always follows Begin; the pops match the three vars and two colours
  // pushed.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace hollesmirn::native::ui
