#include "native/ui/session/chat_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/text/bounded_text.hpp"
#include "native/chat/chat_send.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/kit/drawn_items.hpp"
#include "native/ui/kit/widgets.hpp"

namespace hollesmirn::native::ui {
namespace {

constexpr float kContactsWidth = 180.0f;
constexpr float kSeparatorSpacing = 6.0f;
constexpr float kHistoryMaxHeight = 230.0f;
constexpr int kComposerRows = 3;
constexpr float kStatusTextSize = 12.0f;
constexpr float kNoteTextSize = 11.0f;

void horizontal_separator() {
  space(kSeparatorSpacing / 2);
  ImGui::Separator();
  space(kSeparatorSpacing / 2);
}

// A contact as two lines, its name and its route. The name is one line, its invisible
// characters written out as a chat sender's are: every row is as high as the first, which the
// list measures, and no contact reads as another ("Hollesmirn Support" and a zero-width space).
bool contact_row(std::size_t index, const ChatContact& contact, bool selected) {
  return selectable_text(index,
                         text::with_invisibles_written_out(contact.display_name) + "\n" +
                             std::string(route_label(contact.route)),
                         selected);
}

// A field of three lines bound to `value`, with a placeholder while it is empty; true when
// Ctrl+Enter was pressed in it this frame.
bool composer_field(std::string& value) {
  constexpr const char* kId = "##chat_compose";
  const ImGuiID id = ImGui::GetID(kId);
  const bool had_focus = ImGui::GetActiveID() == id;
  const ImGuiIO& io = ImGui::GetIO();
  const bool ctrl_enter =
      io.KeyCtrl && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  note_shown_text(value);
  ImGui::PushFont(font(FontFace::Regular, kBodyTextSize));
  ImGui::PushStyleColor(ImGuiCol_Text, colours::ink);
  const float height =
      ImGui::GetTextLineHeight() * kComposerRows + ImGui::GetStyle().FramePadding.y * 2.0f;
  ImGui::InputTextMultiline(kId, &value, ImVec2(-FLT_MIN, height));
  if (value.empty() && !ImGui::IsItemActive()) {
    const ImVec2 at(ImGui::GetItemRectMin().x + ImGui::GetStyle().FramePadding.x,
                    ImGui::GetItemRectMin().y + ImGui::GetStyle().FramePadding.y);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                        kChatComposerPlaceholder);
  }
  ImGui::PopStyleColor();
  ImGui::PopFont();
  record_last_item(ItemKind::TextField, kChatComposerPlaceholder);
  const bool send_request = had_focus && ctrl_enter;
  // The toolkit leaves the field on Ctrl+Enter; take it back so the next message can follow.
  if (send_request) ImGui::SetKeyboardFocusHere(-1);
  return send_request;
}

}  // namespace

void draw_chat_window(bool chat_granted, const std::shared_ptr<ChatSlot>& slot,
                      ChatHistoryView& history) {
  if (!chat_granted) {
    label(kChatDenied, strong(kBodyTextSize, colours::amber));
    return;
  }
  if (!slot || !slot->state) {
    label(kChatConnecting, strong(kBodyTextSize, colours::amber));
    return;
  }
  draw_chat_body(*slot, history);
}

void draw_chat_body(ChatSlot& slot, ChatHistoryView& history) {
  ImGui::BeginChild("##chat_contacts", ImVec2(kContactsWidth, 0.0f));
  draw_chat_contacts(*slot.state);
  ImGui::EndChild();
  ImGui::SameLine(0.0f, kSeparatorSpacing / 2);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0.0f, kSeparatorSpacing / 2);
  ImGui::BeginChild("##chat_composer", ImVec2(0.0f, 0.0f));
  draw_chat_composer(slot.outbound, slot.state, history);
  ImGui::EndChild();
}

void draw_chat_contacts(ChatState& state) {
  label("Contacts", strong(kBodyTextSize, colours::brand));
  std::shared_ptr<const ChatContacts> contacts;
  std::size_t selected = 0;
  {
    auto fields = state.lock();
    contacts = fields->contacts;
    selected = fields->selected;
  }
  if (contacts) {
    // An address book can be long: only the rows in view are drawn.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(contacts->size()));
    while (clipper.Step()) {
      for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const auto i = static_cast<std::size_t>(row);
        if (contact_row(i, (*contacts)[i], i == selected)) state.lock()->selected = i;
      }
    }
  }
  horizontal_separator();
  label("Evolution contacts are imported when available on Linux.",
        TextLook{kNoteTextSize, FontFace::Regular, colours::amber},
        ImGui::GetContentRegionAvail().x);
}

void draw_chat_composer(core::session::ByteQueue::Sender& outbound,
                        const std::shared_ptr<ChatState>& state, ChatHistoryView& history) {
  std::optional<std::string> header;
  std::string composed;
  std::optional<std::string> status;
  {
    auto fields = state->lock();
    if (const ChatContact* contact = fields->selected_contact()) {
      header = fmt::format("{} <{}>", text::with_invisibles_written_out(contact->display_name),
                           text::with_invisibles_written_out(contact->address));
    }
    composed = fields->compose_text;
    status = fields->status;
  }
  if (header) {
    label(*header, strong(kBodyTextSize, colours::brand), ImGui::GetContentRegionAvail().x);
  }
  ImGui::BeginChild("##chat_history", ImVec2(0.0f, kHistoryMaxHeight));
  draw_chat_messages(state, history);
  ImGui::EndChild();

  // The field edits a copy; an edit goes back under the lock before a send reads it.
  const bool send_by_keyboard = composer_field(composed);
  {
    auto fields = state->lock();
    if (fields->compose_text != composed) fields->compose_text = composed;
  }
  if (status) {
    label(*status, TextLook{kStatusTextSize, FontFace::Regular, colours::amber},
          ImGui::GetContentRegionAvail().x);
  }
  const bool clicked = plain_button("Send");
  if (clicked || send_by_keyboard) {
    send_composed_chat_message(*state, outbound, std::chrono::system_clock::now());
  }
}

void draw_chat_messages(const std::shared_ptr<ChatState>& state, ChatHistoryView& history) {
  history.refresh(state);
  history.draw();
}

}  // namespace hollesmirn::native::ui
