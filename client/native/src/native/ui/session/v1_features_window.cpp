#include "native/ui/session/v1_features_window.hpp"

#include <imgui.h>

#include <cfloat>
#include <string_view>

#include "base/log/log.hpp"
#include "native/log_targets.hpp"
#include "native/settings/persisted_settings.hpp"
#include "native/ui/kit/entry_focus.hpp"
#include "native/ui/kit/keyboard_navigation.hpp"
#include "native/ui/kit/widgets.hpp"
#include "native/ui/kit/window_placement.hpp"

namespace hollesmirn::native::ui {

const std::array<V1FeatureRow, 17> kV1FeatureRows = {{
    {"Client version", "V1", "current V1 client line"},
    {"Secure workspace login", "Available", "broker URL, username, password, and two-factor flow"},
    {"Forgot password help", "Available", "visible from the login screen before connecting"},
    {"Remember this device", "Available", "protected broker session token storage"},
    {"Display selection", "Available", "this screen or all screens at connection start"},
    {"Diagnostics", "Available", "version, platform, build, and session metadata"},
    {"Clipboard", "Policy-controlled", "text and file clipboard when granted by workspace policy"},
    {"File upload", "Available", "file picker, folder picker, drag/drop, and paste upload"},
    {"File download", "Available",
     "download location, transfer progress, and open downloaded files"},
    {"Transfer history", "Available", "Ctrl+Alt+Shift+F opens the transfer drawer"},
    {"Printer bridge", "Policy-controlled",
     "local print handling when enabled by workspace policy"},
    {"Chat", "Policy-controlled", "broker-granted channel-9 messaging with metadata-only audit"},
    {"Audio", "Policy-controlled",
     "broker-granted workspace audio with HOLLESMIRN_AUDIO_DISABLE kill switch"},
    {"Recording", "Policy-controlled",
     "server-side encrypted recording controls, retention, and audit evidence"},
    {"Command panel / remote shell", "Policy-controlled",
     "broker-gated shell frames with redacted metadata audit and deny tests"},
    {"Collaboration", "Policy-controlled",
     "multi-operator session role, roster, controller, and revoke protocol support"},
    {"Manual updates", "Available", "signed release page and version guidance"},
}};

namespace {

constexpr const char* kTitle = "V1 features";
// What the whole table takes at the default width; in a smaller room its rows scroll.
const ImVec2 kDefaultSize(600.0f, 600.0f);
constexpr std::string_view kShortcutsLine =
    "Shortcuts: Ctrl+Alt+Shift+V shows this panel; Ctrl+Alt+Shift+D shows diagnostics.";
constexpr float kShortcutsSize = 12.0f;

// Only the flag changes: the rest of the file (the downloads folder) is kept as saved.
void persist_suppress_choice(bool suppress) {
  PersistedSettings settings = load_settings();
  settings.suppress_v1_features_on_startup = suppress;
  if (auto saved = save_settings(settings); !saved) {
    log::warn(kProgramLogTarget, "failed to persist production feature panel preference",
              {{"error", saved.error().text}});
  }
}

// From the table's end to the end of the button row: the two spaces (item spacing included),
// the shortcut line wrapped at `width` and its spacing, and the row of a check box and a button.
float footer_height(float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFont* line_font = font(FontFace::Regular, kShortcutsSize);
  const float line = line_font
                         ->CalcTextSizeA(line_font->FontSize, FLT_MAX, width, kShortcutsLine.data(),
                                         kShortcutsLine.data() + kShortcutsLine.size())
                         .y;
  const float row = font(FontFace::Regular, kBodyTextSize)->FontSize + 2.0f * style.FramePadding.y;
  return 6.0f + line + style.ItemSpacing.y + 8.0f + row + style.ItemSpacing.y;
}

}  // namespace

void draw_v1_features_grid(float height) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 3.0f));
  // The table takes the window's width; the two text columns share what the state column
  // leaves and wrap their texts, so a narrow window shows every word. Its rows scroll under
  // the heading row when the window is shorter than they are.
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY;
  if (ImGui::BeginTable("##v1_features", 3, kFlags, ImVec2(0.0f, height))) {
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Feature", ImGuiTableColumnFlags_WidthStretch, 2.0f);
    ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("V1 contract", ImGuiTableColumnFlags_WidthStretch, 3.0f);
    const auto wrapped = [](std::string_view text, TextLook look) {
      label(text, look, ImGui::GetContentRegionAvail().x);
    };
    ImGui::TableNextRow();
    for (const char* heading : {"Feature", "State", "V1 contract"}) {
      ImGui::TableNextColumn();
      wrapped(heading, strong(kBodyTextSize, colours::ink));
    }
    for (const V1FeatureRow& row : kV1FeatureRows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      wrapped(row.feature, TextLook{});
      ImGui::TableNextColumn();
      label(row.state, strong(kBodyTextSize, colours::brand));
      ImGui::TableNextColumn();
      wrapped(row.contract, TextLook{12.0f});
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void draw_v1_features_buttons(bool& suppress_v1_features_on_startup, bool& close_requested) {
  check_box("Do not show this again", suppress_v1_features_on_startup);
  ImGui::SameLine();
  if (plain_button("Close")) close_requested = true;
}

void draw_v1_features_panel(bool& suppress_v1_features_on_startup, bool& close_requested) {
  label("V1", strong(18.0f, colours::brand));
  space(6.0f);
  // The lines under the table stay in view: the table ends their height above the bottom.
  const float width = ImGui::GetContentRegionAvail().x;
  draw_v1_features_grid(-footer_height(width));
  space(6.0f);
  label(kShortcutsLine, TextLook{kShortcutsSize}, width);
  space(8.0f);
  draw_v1_features_buttons(suppress_v1_features_on_startup, close_requested);
}

void draw_v1_features_window(bool& v1_features_open, bool& suppress_v1_features_on_startup,
                             bool escape_reaches_it) {
  if (!v1_features_open) return;
  bool close_requested = false;
  keep_window_inside(kTitle, kDefaultSize);
  if (ImGui::Begin(kTitle, &v1_features_open, ImGuiWindowFlags_NoCollapse)) {
    draw_v1_features_panel(suppress_v1_features_on_startup, close_requested);
  }
  const bool has_keys = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  ImGui::End();
  if ((has_keys || (escape_reaches_it && !floating_window_has_keys())) &&
      take_key_press(ImGuiKey_Escape)) {
    close_requested = true;
  }
  if (close_requested) v1_features_open = false;
  if (!v1_features_open) {
    persist_suppress_choice(suppress_v1_features_on_startup);
    return_caret_to_screen();
  }
}

}  // namespace hollesmirn::native::ui
