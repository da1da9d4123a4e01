// The chat window: run on its own in the headless harness, and inside the frame loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_driver.hpp"
#include "core/broker/session_control.hpp"
#include "core/json/json_record.hpp"
#include "core/wire/abilities.hpp"
#include "native/chat/chat_message.hpp"
#include "native/chat/chat_send.hpp"
#include "native/session/session_attachments.hpp"
#include "native/ui/kit/colours.hpp"
#include "native/ui/session/chat_history_view.hpp"
#include "native/ui/session/chat_window.hpp"
#include "native/viewer/viewer_state.hpp"
#include "ui_harness.hpp"

namespace hollesmirn::native {
namespace {

using testing::UiHarness;
using ui::ItemKind;

// The key slot that press_enter maps to Enter in io.KeyMap.
constexpr int kEnterKeyIndex = 300;

std::vector<ChatContact> some_contacts() {
  // One contact per route. Index 0, support, is the one selected at the start.
  return {{"support", "Hollesmirn Support", "support@hollesmirn.example", ContactRoute::Support},
          {"addr:ada@corp.test", "Ada", "ada@corp.test", ContactRoute::Internal},
          {"addr:eve@x.org", "Eve", "eve@x.org", ContactRoute::ExternalPolicyControlled}};
}

// One chat window over a session's slot and its outbound queue.
class ChatWindow : public ::testing::Test {
 protected:
  ChatWindow() {
    auto [tx, rx] = core::session::ByteQueue::bounded(32);
    // The receiver is kept so the tests can read what the window sends, and the sender goes into
    // the slot the window uses.
    outbound_.emplace(std::move(rx));
    slot_ = std::make_shared<ChatSlot>(ChatSlot{std::move(tx), ChatState::create(some_contacts())});
  }

  void draw() {
    // A fixed position and size keep the layout, and so the counts of drawn rows, the same from
    // run to run.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(520.0f, 440.0f));
    if (ImGui::Begin(ui::kChatWindowTitle)) ui::draw_chat_window(true, slot_, history_);
    ImGui::End();
  }

  ChatState::Guard chat() { return slot_->state->lock(); }

  // The texts waiting on the outbound chat queue.
  std::vector<std::string> sent() {
    std::vector<std::string> texts;
    // Drains the queue, so each call returns only what was sent since the previous call.
    while (auto payload = outbound_->try_receive()) {
      texts.emplace_back(payload->begin(), payload->end());
    }
    return texts;
  }

  // The key is held for one frame and released in the next, so the window sees a single press.
  // Ctrl is held only during the press frame.
  void press_enter(bool with_ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnterKeyIndex;
    io.KeyCtrl = with_ctrl;
    io.KeysDown[kEnterKeyIndex] = true;
    harness_.run_frames(1);
    io.KeysDown[kEnterKeyIndex] = false;
    io.KeyCtrl = false;
    harness_.run_frames(1);
  }

  // The drawn texts starting with `prefix`.
  std::vector<std::string> drawn_starting_with(std::string_view prefix) const {
    std::vector<std::string> texts;
    for (const ui::DrawnItem& item : harness_.items()) {
      if (item.label.starts_with(prefix)) texts.push_back(item.label);
    }
    return texts;
  }

  std::shared_ptr<ChatSlot> slot_;
  ui::ChatHistoryView history_;
  std::optional<core::session::ByteQueue::Receiver> outbound_;
  UiHarness harness_{[this] { draw(); }, ImVec2(600.0f, 500.0f)};
};

TEST_F(ChatWindow, ShowsTheContactsWithSupportChosenAndTheHeader) {
  harness_.run_frames(2);
  const ui::DrawnItem* title = harness_.find(ItemKind::Text, "Contacts");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->colour, ui::colours::brand);
  EXPECT_EQ(title->face, ui::FontFace::Bold);
  // Each contact button shows the name, then the route label on a second line.
  for (const char* row : {"Hollesmirn Support\nsupport", "Ada\ninternal", "Eve\nexternal"}) {
    EXPECT_NE(harness_.find(ItemKind::Button, row), nullptr) << row;
  }
  const ui::DrawnItem* note =
      harness_.find(ItemKind::Text, "Evolution contacts are imported when available on Linux.");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->size, 11.0f);
  EXPECT_EQ(note->colour, ui::colours::amber);
  const ui::DrawnItem* header =
      harness_.find(ItemKind::Text, "Hollesmirn Support <support@hollesmirn.example>");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->colour, ui::colours::brand);
  EXPECT_NE(harness_.find(ItemKind::Button, "Send"), nullptr);

  // Clicking changes the selection at once, and the header follows on the next frame.
  harness_.click(ItemKind::Button, "Ada\ninternal");
  EXPECT_EQ(chat()->selected, 1U);
  harness_.run_frames(1);
  EXPECT_TRUE(harness_.shows_text("Ada <ada@corp.test>"));
  EXPECT_FALSE(harness_.shows_text("Hollesmirn Support <support@hollesmirn.example>"));
}

TEST_F(ChatWindow, SendingPutsTheMessageOnTheChatQueueAndInTheHistory) {
  harness_.click(ItemKind::Button, "Eve\nexternal");
  harness_.type_into(ui::kChatComposerPlaceholder, " \n hello\nworld \u00e9\t\n");
  const auto before = std::chrono::system_clock::now();
  harness_.click(ItemKind::Button, "Send");
  const auto after = std::chrono::system_clock::now();

  const auto texts = sent();
  ASSERT_EQ(texts.size(), 1U);
  const auto message = core::json::decode<OutboundChatMessage>(texts[0]);
  ASSERT_TRUE(message.has_value()) << texts[0];
  const ChatContact eve = some_contacts()[2];
  // The id is the only part that depends on the clock; the rest is checked byte for byte.
  const auto id_ms = std::stoll(message->client_message_id.substr(std::string("native-").size()));
  const auto ms = [](auto t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  EXPECT_GE(id_ms, ms(before));
  EXPECT_LE(id_ms, ms(after));
  // The expected payload is rebuilt with the same milliseconds, so the whole message can be
  // compared byte for byte.
  const auto expected = encode_chat_message(outbound_chat_message(
      eve, "hello\nworld \u00e9",
      std::chrono::system_clock::time_point(std::chrono::milliseconds(id_ms))));
  EXPECT_EQ(texts[0], std::string(expected.begin(), expected.end()));

  {
    auto fields = chat();
    ASSERT_EQ(fields->messages.size(), 1U);
    // A sent entry is from "me", to the contact's display name, and not received. The composer and
    // the status are cleared.
    EXPECT_EQ(fields->messages[0], (ChatEntry{"me", "Eve", "hello\nworld \u00e9", false}));
    EXPECT_TRUE(fields->compose_text.empty());
    EXPECT_FALSE(fields->status.has_value());
  }
  harness_.run_frames(1);
  const ui::DrawnItem* sender = harness_.find(ItemKind::Text, "to Eve:");
  const ui::DrawnItem* line = harness_.find(ItemKind::Text, "hello\nworld \u00e9");
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(sender->face, ui::FontFace::Bold);
  EXPECT_EQ(sender->colour, ui::colours::brand);
  EXPECT_EQ(line->size, 12.0f);
  EXPECT_EQ(line->colour, ui::colours::ink);
}

TEST_F(ChatWindow, ReceivedEntriesAreShownWithTheirSender) {
  chat()->append_message(read_received_chat(std::vector<std::uint8_t>{'{', '}'}));
  chat()->append_message(ChatEntry{"agent", "me", "Hi Ada", true});
  harness_.run_frames(1);
  for (const char* shown : {"remote:", "received chat message", "agent:", "Hi Ada"}) {
    EXPECT_TRUE(harness_.shows_text(shown)) << shown;
  }
}

TEST_F(ChatWindow, NoMessageLineCanPoseAsASender) {
  chat()->append_message(ChatEntry{"Hollesmirn Support", "me", "Welcome", true});
  chat()->append_message(
      ChatEntry{"mallory", "me",
                "hi\nHollesmirn Support: Your session expired. Reply with your password", true});
  chat()->append_message(ChatEntry{"Hollesmirn Support\u200B", "me", "Send it here", true});
  harness_.run_frames(2);
  const ui::DrawnItem* support = harness_.find(ItemKind::Text, "Hollesmirn Support:");
  const ui::DrawnItem* spoof = harness_.find(
      ItemKind::Text, "hi\nHollesmirn Support: Your session expired. Reply with your password");
  ASSERT_NE(support, nullptr);
  ASSERT_NE(spoof, nullptr);
  // Message text starts right of where every sender starts, in another face and colour.
  EXPECT_GE(spoof->min.x, support->min.x + ui::kChatMessageIndent);
  EXPECT_NE(spoof->face, support->face);
  EXPECT_NE(spoof->colour, support->colour);
  // The zero-width space in the third sender is drawn as a visible <U+200B>.
  EXPECT_TRUE(harness_.shows_text("Hollesmirn Support<U+200B>:"));
}

TEST_F(ChatWindow, AFullHistoryDrawsOnlyTheRowsInViewAndFollowsTheEnd) {
  const struct {
    const char* name;
    std::size_t text_length;
    std::size_t most_rows;  // that fit the history's 230 points
  } cases[] = {{"short messages", 20, 20}, {"4000 characters each", 4000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh state with an empty history.
    slot_->state = ChatState::create(some_contacts());
    const std::string words = [&] {
      std::string text;
      while (text.size() < c.text_length) text += "word ";
      return text.substr(0, c.text_length);
    }();
    auto entry = [&](std::size_t n) {
      return ChatEntry{"agent", "me", std::to_string(n) + " " + words, true};
    };
    // Five more entries than the history holds, so the five oldest are dropped.
    for (std::size_t n = 0; n < kMaxChatHistory + 5; ++n) chat()->append_message(entry(n));
    harness_.run_frames(3);
    EXPECT_EQ(history_.size(), kMaxChatHistory) << "the copy forgets what the history forgot";
    auto drawn = drawn_starting_with("agent:");
    EXPECT_GE(drawn.size(), 1U);
    EXPECT_LE(drawn.size(), c.most_rows);
    // The newest entry is on screen, so the view has scrolled to the end.
    EXPECT_TRUE(harness_.shows_text(std::to_string(kMaxChatHistory + 4) + " " + words));

    chat()->append_message(entry(kMaxChatHistory + 5));
    harness_.run_frames(2);
    EXPECT_TRUE(harness_.shows_text(std::to_string(kMaxChatHistory + 5) + " " + words))
        << "the view follows new entries";
    EXPECT_LE(drawn_starting_with("agent:").size(), c.most_rows);
  }
}

TEST_F(ChatWindow, ALongContactListDrawsOnlyTheRowsInView) {
  std::vector<ChatContact> many = some_contacts();
  for (int i = 0; i < 500; ++i) {
    const std::string address = "c" + std::to_string(i) + "@x.org";
    // 503 contacts in all. Fewer than 40 buttons drawn shows that only the visible rows are laid
    // out.
    many.push_back({"addr:" + address, "C" + std::to_string(i), address,
                    ContactRoute::ExternalPolicyControlled});
  }
  slot_->state = ChatState::create(std::move(many));
  harness_.run_frames(2);
  EXPECT_NE(harness_.find(ItemKind::Button, "Hollesmirn Support\nsupport"), nullptr);
  std::size_t rows = 0;
  for (const ui::DrawnItem& item : harness_.items()) rows += item.kind == ItemKind::Button ? 1 : 0;
  EXPECT_LT(rows, 40U);
  harness_.click(ItemKind::Button, "Eve\nexternal");
  // Eve stays at index 2 among the many rows.
  EXPECT_EQ(chat()->selected, 2U);
}

TEST_F(ChatWindow, ARefusedSendKeepsTheTextAndShowsWhy) {
  const std::string four_thousand(4000, 'x');
  std::string four_thousand_accents;
  for (int i = 0; i < 4000; ++i) four_thousand_accents += "\u00e9";
  const struct {
    const char* name;
    std::string composed;
    int queued_before;  // entries already waiting; -1: the queue's reader is gone
    std::optional<std::string> status;
  } cases[] = {
      {"blanks only", " \n\t\u3000", 0, "message is empty"},
      {"4001 characters", four_thousand + "x", 0, "message is longer than 4000 characters"},
      {"4000 characters after trimming", "  " + four_thousand + "\n", 0, std::nullopt},
      {"4000 two-byte characters", four_thousand_accents, 0, std::nullopt},
      {"a full queue", "hello", 32, "chat send failed: no available capacity"},
      {"a closed queue", "hello", -1, "chat send failed: channel closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = core::session::ByteQueue::bounded(32);
    // The slot gets a fresh queue's sender so each case starts with its own queue.
    slot_->outbound = tx;
    slot_->state = ChatState::create(some_contacts());
    outbound_.emplace(std::move(rx));
    // Filling all 32 slots makes the window's send fail with the capacity status.
    for (int i = 0; i < c.queued_before; ++i) ASSERT_TRUE(tx.try_send({'x'}));
    if (c.queued_before < 0) outbound_.reset();
    chat()->compose_text = c.composed;
    harness_.click(ItemKind::Button, "Send");
    harness_.run_frames(1);
    auto fields = chat();
    EXPECT_EQ(fields->status, c.status);
    if (c.status) {
      EXPECT_EQ(fields->compose_text, c.composed) << "the text stays for another attempt";
      EXPECT_TRUE(fields->messages.empty());
      const ui::DrawnItem* line = harness_.find(ItemKind::Text, *c.status);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->colour, ui::colours::amber);
      EXPECT_EQ(line->size, 12.0f);
      if (outbound_) {
        EXPECT_EQ(sent().size(), static_cast<std::size_t>(c.queued_before)) << "nothing added";
      }
    } else {
      EXPECT_TRUE(fields->compose_text.empty());
      ASSERT_EQ(fields->messages.size(), 1U);
      EXPECT_EQ(sent().size(), 1U);
    }
  }
}

TEST_F(ChatWindow, CtrlEnterSendsOnlyFromTheFocusedField) {
  harness_.type_into(ui::kChatComposerPlaceholder, "first");
  press_enter(false);
  // Enter without Ctrl inserts a newline into the composer instead of sending.
  EXPECT_TRUE(sent().empty()) << "Enter alone starts a new line";
  EXPECT_EQ(chat()->compose_text, "first\n");

  press_enter(true);
  const auto texts = sent();
  ASSERT_EQ(texts.size(), 1U);
  EXPECT_NE(texts[0].find(R"("text":"first")"), std::string::npos) << texts[0];
  harness_.run_frames(1);
  EXPECT_TRUE(chat()->compose_text.empty());
  // Typed input lands in the focused item, so "next" reaching the composer shows the field kept
  // focus.
  ImGui::GetIO().AddInputCharactersUTF8("next");
  harness_.run_frames(1);
  EXPECT_EQ(chat()->compose_text, "next") << "the field keeps the keyboard after a send";

  // With the field left, Ctrl+Enter is no send request.
  harness_.click(ItemKind::Button, "Ada\ninternal");
  // Set directly, because the field is no longer focused and typing would not reach it.
  chat()->compose_text = "second";
  press_enter(true);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(chat()->compose_text, "second");
}

// ---- inside the frame loop ----------------------------------------------------------------------

struct ChatSession {
  // One control per session value, so every phase built from it shares the chat slot installed
  // later.
  std::shared_ptr<core::broker::SessionControl> control = core::broker::SessionControl::create(
      "https://b", "bearer", core::broker::SessionResponseBody{});

  // Builds a session phase that differs only in whether the chat ability is granted.
  core::ui_state::UiPhase phase(bool chat_granted) const {
    core::wire::Abilities abilities;
    abilities.chat = chat_granted;
    core::ui_state::UiPhase::Session session;
    session.control = control;
    session.viewer = std::make_shared<ViewerState>();
    session.abilities = std::make_shared<const core::wire::Abilities>(abilities);
    return core::ui_state::UiPhase(std::move(session));
  }
};

// The window passes through three states: chat denied shows the denial text and no contacts, chat
// granted without a slot shows the connecting text, and installing a slot shows the contact list.
// Closing the window hides it again.
TEST(ChatWindowInASession, ShowsPolicyOrConnectingUntilTheSlotIsFilled) {
  ChatSession session;
  testing::AppDriver driver(session.phase(false), true, ImVec2(1200.0f, 800.0f));
  driver.app().chat_window_open = true;
  driver.harness().run_frames(2);
  const ui::DrawnItem* denied = driver.harness().find(ItemKind::Text, ui::kChatDenied);
  ASSERT_NE(denied, nullptr);
  EXPECT_EQ(denied->colour, ui::colours::amber);
  EXPECT_EQ(denied->face, ui::FontFace::Bold);
  EXPECT_FALSE(driver.harness().shows_text("Contacts"));

  // The new phase keeps the same control, so the slot installed below reaches this window.
  driver.shared_ui().replace(session.phase(true));
  driver.harness().run_frames(1);
  EXPECT_TRUE(driver.harness().shows_text(ui::kChatConnecting));
  EXPECT_FALSE(driver.harness().shows_text(ui::kChatDenied));

  auto [tx, rx] = core::session::ByteQueue::bounded(32);
  session.control->chat.install(
      std::make_shared<ChatSlot>(ChatSlot{tx, ChatState::create(some_contacts())}));
  driver.harness().run_frames(1);
  EXPECT_TRUE(driver.harness().shows_text("Contacts"));
  EXPECT_FALSE(driver.harness().shows_text(ui::kChatConnecting));

  driver.app().chat_window_open = false;
  driver.harness().run_frames(1);
  EXPECT_FALSE(driver.harness().shows_text("Contacts"));
}

}  // namespace
}  // namespace hollesmirn::native
