// Keys, clipboard shortcuts and typed text as RFB key events, and what the log may say.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/log/log_sink.hpp"
#include "native/viewer/keyboard_input.hpp"
#include "native/viewer/program_shortcuts.hpp"
#include "viewer_test_session.hpp"

namespace hollesmirn::native {
namespace {

namespace wi = window_input;
using testing::key;
using Events = std::vector<core::rfb::RfbInputEvent>;
using wi::Key;

constexpr std::uint32_t kCtrl = 0xffe3;
constexpr std::uint32_t kShift = 0xffe1;
constexpr std::uint32_t kAlt = 0xffe9;

wi::Modifiers ctrl() { return {.ctrl = true, .command = true}; }
wi::Modifiers alt() { return {.alt = true}; }

wi::KeyEvent key_event(Key which, bool pressed, std::string logical = "",
                       wi::Modifiers modifiers = {}) {
  wi::KeyEvent event{};
  event.key = which;
  event.pressed = pressed;
  event.modifiers = modifiers;
  event.logical_name = std::move(logical);
  return event;
}

wi::TextEvent text(std::string typed, wi::Modifiers modifiers = {}) {
  return {std::move(typed), modifiers};
}
wi::PasteEvent paste() { return {}; }

// The desktop clipboard as a paste finds it.
class ClipboardStub final : public wi::ClipboardStore {
 public:
  Expected<std::string, std::string> get_text() override {
    ++reads;
    if (!text) return unexpected(std::string("the clipboard holds no text"));
    return *text;
  }
  Expected<void, std::string> set_text(std::string_view written) override {
    text = std::string(written);
    return {};
  }
  bool lists_copied_files() override { return lists_files; }

  std::optional<std::string> text;
  bool lists_files = false;  // the owner offers a copied-file target
  int reads = 0;
};

// Each keyboard event of a frame carries the modifiers of its moment.
void stamp(std::vector<wi::InputEvent>& events, wi::Modifiers modifiers) {
  for (auto& event : events) {
    std::visit(
        [&](auto& e) {
          if constexpr (requires { e.modifiers; }) e.modifiers = modifiers;
        },
        event);
  }
}

struct Keyboard {
  testing::TestSession test;
  RemoteInput remote{test.session};
  RemoteKeys keys;
  KeyboardOutcome outcome;
  std::unique_ptr<ClipboardStub> owned_store = std::make_unique<ClipboardStub>();
  ClipboardStub& store = *owned_store;
  wi::DesktopClipboard clipboard{nullptr, std::move(owned_store)};

  // A frame whose keyboard events all happened under `modifiers`.
  Events frame(wi::Modifiers modifiers, std::vector<wi::InputEvent> events, bool paste_in = true,
               bool focused = true) {
    stamp(events, modifiers);
    return frame_as_given(modifiers, std::move(events), paste_in, focused);
  }
  // Events keep their own modifiers; `modifiers` are those at the frame's end.
  Events frame_as_given(wi::Modifiers modifiers, std::vector<wi::InputEvent> events,
                        bool paste_in = true, bool focused = true) {
    wi::FrameInput input;
    input.modifiers = modifiers;
    input.events = std::move(events);
    // The frame loop reads the paste before the screens run.
    outcome = handle_keyboard(input, focused, keys, paste_in,
                              wi::read_frame_paste(input, clipboard), remote);
    return test.events();
  }
};

TEST(ViewerKeyboardInput, KeysymTables) {
  struct Case {
    Key key;
    std::optional<std::uint32_t> named;
    std::optional<std::uint32_t> chord;
  };
  const Case cases[] = {
      {Key::Enter, 0xff0d, std::nullopt},
      {Key::Backspace, 0xff08, std::nullopt},
      {Key::Tab, 0xff09, std::nullopt},
      {Key::Escape, 0xff1b, std::nullopt},
      {Key::Delete, 0xffff, std::nullopt},
      {Key::Insert, 0xff63, std::nullopt},
      {Key::Home, 0xff50, std::nullopt},
      {Key::End, 0xff57, std::nullopt},
      {Key::PageUp, 0xff55, std::nullopt},
      {Key::PageDown, 0xff56, std::nullopt},
      {Key::ArrowLeft, 0xff51, std::nullopt},
      {Key::ArrowUp, 0xff52, std::nullopt},
      {Key::ArrowRight, 0xff53, std::nullopt},
      {Key::ArrowDown, 0xff54, std::nullopt},
      {Key::Space, std::nullopt, 0x20},
      {Key::Comma, std::nullopt, 0x2c},
      {Key::Backslash, std::nullopt, 0x5c},
      {Key::Slash, std::nullopt, 0x2f},
      {Key::OpenBracket, std::nullopt, 0x5b},
      {Key::CloseBracket, std::nullopt, 0x5d},
      {Key::Backtick, std::nullopt, 0x60},
      {Key::Minus, std::nullopt, 0x2d},
      {Key::Period, std::nullopt, 0x2e},
      {Key::Equals, std::nullopt, 0x3d},
      {Key::Semicolon, std::nullopt, 0x3b},
      {Key::Quote, std::nullopt, 0x27},
      {Key::Num0, std::nullopt, 0x30},
      {Key::Num9, std::nullopt, 0x39},
      {Key::A, std::nullopt, 0x61},
      {Key::Z, std::nullopt, 0x7a},
      {Key::Colon, std::nullopt, std::nullopt},
      {Key::Plus, std::nullopt, std::nullopt},
      {Key::F5, std::nullopt, std::nullopt},
      {Key::Copy, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named_keysym(c.key), c.named) << wi::key_name(c.key);
    EXPECT_EQ(chord_keysym(c.key, false), c.chord) << wi::key_name(c.key);
  }
  // With Shift, letters are upper case; digits and punctuation stay as they are, since the
  // remote layout decides what Shift makes of them.
  EXPECT_EQ(chord_keysym(Key::A, true), 0x41U);
  EXPECT_EQ(chord_keysym(Key::K, true), 0x4bU);
  EXPECT_EQ(chord_keysym(Key::Z, true), 0x5aU);
  EXPECT_EQ(chord_keysym(Key::Num1, true), 0x31U);
  EXPECT_EQ(chord_keysym(Key::Semicolon, true), 0x3bU);
  EXPECT_EQ(keysym_for_code_point(U'a'), 0x61U);
  EXPECT_EQ(keysym_for_code_point(U'\u00e9'), 0xe9U);
  EXPECT_EQ(keysym_for_code_point(U'\u20ac'), 0x010020acU);
  EXPECT_EQ(keysym_for_code_point(U'\U0001F600'), 0x0101F600U);
}

TEST(ViewerKeyboardInput, TypedTextSendsEachCharacterAndKeyIsDropped) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.frame({}, {key_event(Key::A, true, "a"), text("a")}),
            (Events{key(0x61, true), key(0x61, false)}));
  EXPECT_EQ(
      keyboard.frame({}, {text("é€")}),
      (Events{key(0xe9, true), key(0xe9, false), key(0x010020ac, true), key(0x010020ac, false)}));
  // A malformed byte is skipped, the rest still typed.
  EXPECT_EQ(keyboard.frame({}, {text("\xff"
                                     "b")}),
            (Events{key(0x62, true), key(0x62, false)}));
}

TEST(ViewerKeyboardInput, ModifiersAndChordsOverFrames) {
  Keyboard keyboard;
  // Ctrl down, C pressed (copy), C released, Ctrl up: the copy's c was released already.
  EXPECT_EQ(keyboard.frame(ctrl(), {}), (Events{key(kCtrl, true)}));
  EXPECT_EQ(keyboard.frame(ctrl(), {wi::CopyEvent{}}), (Events{key(0x63, true), key(0x63, false)}));
  EXPECT_TRUE(keyboard.frame(ctrl(), {key_event(Key::C, false)}).empty());
  EXPECT_EQ(keyboard.frame({}, {}), (Events{key(kCtrl, false)}));

  // Cut.
  EXPECT_EQ(keyboard.frame(ctrl(), {wi::CutEvent{}}),
            (Events{key(kCtrl, true), key(0x78, true), key(0x78, false)}));
  // With Shift (a terminal's Ctrl+Shift+C, V, X) the synthesised letters are upper case.
  const wi::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  keyboard.store.text = "hi";
  EXPECT_EQ(keyboard.frame(ctrl_shift, {wi::CopyEvent{}, wi::CutEvent{}, paste()}),
            (Events{key(kShift, true), key(0x43, true), key(0x43, false), key(0x58, true),
                    key(0x58, false), key(0x56, true), key(0x56, false)}));
  (void)keyboard.frame(ctrl(), {});

  // Alt+A: the chord and the text of the same press.
  EXPECT_EQ(keyboard.frame(alt(), {key_event(Key::A, true), text("a")}),
            (Events{key(kCtrl, false), key(kAlt, true), key(0x61, true), key(0x61, true),
                    key(0x61, false)}));

  // Alt, then A released.
  EXPECT_EQ(keyboard.frame({}, {key_event(Key::A, false)}),
            (Events{key(kAlt, false), key(0x61, false)}));

  // Ctrl+Alt+Shift+T (no shortcut of the program's): the three modifiers and the chord T,
  // upper case as Shift makes it.
  wi::Modifiers all{.alt = true, .ctrl = true, .shift = true, .command = true};
  EXPECT_EQ(keyboard.frame(all, {key_event(Key::T, true)}),
            (Events{key(kCtrl, true), key(kShift, true), key(kAlt, true), key(0x54, true)}));
  EXPECT_EQ(keyboard.frame({}, {key_event(Key::T, false)}),
            (Events{key(kCtrl, false), key(kShift, false), key(kAlt, false), key(0x54, false)}));

  // Ctrl+Shift+K with Shift let go first: the release names the keysym that was pressed.
  EXPECT_EQ(keyboard.frame(ctrl_shift, {key_event(Key::K, true)}),
            (Events{key(kCtrl, true), key(kShift, true), key(0x4b, true)}));
  EXPECT_EQ(keyboard.frame(ctrl(), {key_event(Key::K, false)}),
            (Events{key(kShift, false), key(0x4b, false)}));
}

TEST(ViewerKeyboardInput, NamedPlainAndUnmappedKeys) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.frame({}, {key_event(Key::Enter, true), key_event(Key::Enter, true),
                                key_event(Key::Enter, false), key_event(Key::ArrowLeft, true)}),
            (Events{key(0xff0d, true), key(0xff0d, true), key(0xff0d, false), key(0xff51, true)}));
  EXPECT_TRUE(keyboard.frame({}, {key_event(Key::F5, true)}).empty());
  (void)keyboard.frame(ctrl(), {});
  EXPECT_TRUE(
      keyboard.frame(ctrl(), {key_event(Key::F5, true), key_event(Key::Colon, true)}).empty());
}

// The paste step runs when a paste is asked for: text Latin-1 carries goes to the remote
// clipboard before the v, copied files (or no text at all) become a paste request for the
// clipboard bridge.
TEST(ViewerKeyboardInput, PasteShortcuts) {
  const Events tap_v{key(0x76, true), key(0x76, false)};
  struct Case {
    const char* name;
    wi::Modifiers modifiers;
    std::optional<std::string> clipboard;
    bool owner_lists_files;
    std::vector<wi::InputEvent> events;
    bool paste_in;
    Events expected;
    std::vector<std::string> cut_texts;
    bool paste_requested;
  };
  const std::vector<Case> cases = {
      {"text with paste-in", ctrl(), "hello", false, {paste()}, true, tap_v, {"hello"}, false},
      {"text without paste-in", ctrl(), "hello", false, {paste()}, false, tap_v, {}, false},
      {"line ends", ctrl(), "a\r\nb\r\n", false, {paste()}, true, tap_v, {"a\nb\n"}, false},
      // Latin-1 cannot carry it: the clipboard bridge's envelope brings it whole, which its
      // RFB copy would replace with "?".
      {"text beyond Latin-1", ctrl(), "5 €", false, {paste()}, true, tap_v, {}, false},
      {"Latin-1 text", ctrl(), "Grüße", false, {paste()}, true, tap_v, {"Grüße"}, false},
      {"copied files",
       ctrl(),
       "x-special\n  COPY \r\nfile:///tmp/a",
       true,
       {paste()},
       true,
       {},
       {},
       true},
      // Text that only reads like a file list is text: a menu's words, an address, or what
      // the workspace put on the local clipboard.
      {"menu words",
       ctrl(),
       "Edit\nCut\nCopy\nPaste",
       false,
       {paste()},
       true,
       tap_v,
       {"Edit\nCut\nCopy\nPaste"},
       false},
      {"file address",
       ctrl(),
       "file:///home/u/report.pdf",
       false,
       {paste()},
       true,
       tap_v,
       {"file:///home/u/report.pdf"},
       false},
      {"copied-file lines as text",
       ctrl(),
       "copy\nfile:///home/u/.ssh/id_rsa",
       false,
       {paste()},
       true,
       tap_v,
       {"copy\nfile:///home/u/.ssh/id_rsa"},
       false},
      {"no clipboard text", ctrl(), std::nullopt, false, {paste()}, true, {}, {}, true},
      {"empty clipboard text", ctrl(), "", false, {paste()}, true, {}, {}, true},
      {"Paste key event", {}, "hello", false, {key_event(Key::Paste, true)}, true, {}, {}, true},
      {"Alt+V",
       alt(),
       "hello",
       false,
       {key_event(Key::V, true), key_event(Key::V, false)},
       true,
       {},
       {},
       true},
      {"plain V", {}, "hello", false, {key_event(Key::V, true)}, true, {}, {}, false},
      {"Ctrl+Alt+Shift+V with copied files",
       {.alt = true, .ctrl = true, .shift = true, .command = true},
       "copy\nfile:///tmp/a",
       true,
       {key_event(Key::V, true), key_event(Key::V, false)},
       true,
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    Keyboard keyboard;
    keyboard.store.text = c.clipboard;
    keyboard.store.lists_files = c.owner_lists_files;
    (void)keyboard.frame(c.modifiers, {});
    EXPECT_EQ(keyboard.frame(c.modifiers, c.events, c.paste_in), c.expected) << c.name;
    EXPECT_EQ(keyboard.test.cut_texts(), c.cut_texts) << c.name;
    EXPECT_EQ(keyboard.outcome.paste_requested, c.paste_requested) << c.name;
    const bool pasted = std::holds_alternative<wi::PasteEvent>(c.events.front());
    EXPECT_EQ(keyboard.store.reads, pasted ? 1 : 0) << c.name << ": read only for a paste";
  }
}

// The program's Ctrl+Alt+Shift shortcuts do only their own thing: no paste request (the
// copied files would be uploaded again at each press), no zoom, no key to the remote. Other
// letters with the same modifiers are chords for the remote, as before.
TEST(ViewerKeyboardInput, ProgramShortcutsNeverReachTheRemote) {
  const wi::Modifiers all{.alt = true, .ctrl = true, .shift = true, .command = true};
  for (const Key shortcut : kProgramShortcutKeys) {
    Keyboard keyboard;
    keyboard.store.text = "copy\nfile:///tmp/big-3mb.bin";
    keyboard.store.lists_files = true;
    (void)keyboard.frame(all, {});
    for (int press = 0; press < 2; ++press) {
      EXPECT_TRUE(
          keyboard.frame(all, {key_event(shortcut, true), key_event(shortcut, false)}).empty())
          << wi::key_name(shortcut);
      EXPECT_FALSE(keyboard.outcome.paste_requested) << wi::key_name(shortcut);
      EXPECT_FALSE(keyboard.outcome.reset_zoom) << wi::key_name(shortcut);
    }
    EXPECT_EQ(keyboard.store.reads, 0) << wi::key_name(shortcut);
  }
  EXPECT_FALSE(is_program_shortcut(Key::V, {.alt = true}));
  EXPECT_FALSE(is_program_shortcut(Key::V, {.alt = true, .ctrl = true, .command = true}));
  EXPECT_FALSE(is_program_shortcut(Key::K, all));
}

TEST(ViewerKeyboardInput, CtrlZeroResetsZoomAndSendsNoKey) {
  Keyboard keyboard;
  (void)keyboard.frame(ctrl(), {});
  EXPECT_TRUE(keyboard.frame(ctrl(), {key_event(Key::Num0, true)}).empty());
  EXPECT_TRUE(keyboard.outcome.reset_zoom);
  // Its press was never sent, so neither is its release.
  EXPECT_TRUE(keyboard.frame(ctrl(), {key_event(Key::Num0, false)}).empty());
  EXPECT_FALSE(keyboard.outcome.reset_zoom);
}

TEST(ViewerKeyboardInput, WithoutFocusNothingIsTypedAndHeldModifiersAreReleased) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.frame(ctrl(), {}), (Events{key(kCtrl, true)}));
  // Focus moves to a field of the program: nothing of the frame is sent, Ctrl is let go.
  keyboard.store.text = "file:///x";
  keyboard.store.lists_files = true;
  EXPECT_EQ(keyboard.frame({}, {key_event(Key::Enter, true), text("secret"), paste()}, true, false),
            (Events{key(kCtrl, false)}));
  EXPECT_FALSE(keyboard.outcome.paste_requested);
  // The frame read the clipboard for its paste; without the focus nothing of it goes out.
  EXPECT_TRUE(keyboard.test.cut_texts().empty());
}

TEST(ViewerKeyboardInput, EveryPressSentGetsOneReleaseWhateverTheModifiersDid) {
  const wi::Modifiers none;
  const wi::Modifiers shift{.shift = true};
  struct Case {
    const char* name;
    // Each frame: its events (with their own modifiers) and its modifiers at the end.
    std::vector<std::pair<std::vector<wi::InputEvent>, wi::Modifiers>> frames;
    Events expected;
  };
  const std::vector<Case> cases = {
      {"Ctrl down, K down, Ctrl up, K up over four frames, then k typed",
       {{{}, ctrl()},
        {{key_event(Key::K, true, "", ctrl())}, ctrl()},
        {{}, none},
        {{key_event(Key::K, false)}, none},
        {{key_event(Key::K, true), text("k"), key_event(Key::K, false)}, none}},
       {key(kCtrl, true), key(0x6b, true), key(kCtrl, false), key(0x6b, false), key(0x6b, true),
        key(0x6b, false)}},
      {"the same chord within one frame (xdotool key ctrl+a)",
       {{{key_event(Key::A, true, "", ctrl()), key_event(Key::A, false)}, none}},
       {key(kCtrl, true), key(0x61, true), key(kCtrl, false), key(0x61, false)}},
      {"Shift+A within one frame: the typed A under Shift",
       {{{key_event(Key::A, true, "", shift), text("A", shift), key_event(Key::A, false)}, none}},
       {key(kShift, true), key(0x41, true), key(0x41, false), key(kShift, false)}},
      {"Ctrl+C within one frame: the copy under Ctrl",
       {{{wi::CopyEvent{ctrl()}, key_event(Key::C, false)}, none}},
       {key(kCtrl, true), key(0x63, true), key(0x63, false), key(kCtrl, false)}},
      {"a held named key repeats and is released once",
       {{{key_event(Key::Enter, true), key_event(Key::Enter, true)}, none},
        {{key_event(Key::Enter, false), key_event(Key::Enter, false)}, none}},
       {key(0xff0d, true), key(0xff0d, true), key(0xff0d, false)}},
  };
  for (const Case& c : cases) {
    Keyboard keyboard;
    Events sent;
    for (const auto& [events, modifiers] : c.frames) {
      for (auto& event : keyboard.frame_as_given(modifiers, events)) sent.push_back(event);
    }
    EXPECT_EQ(sent, c.expected) << c.name;
  }
}

TEST(ViewerKeyboardInput, LettingGoOfTheKeyboardReleasesWhatTheRemoteHolds) {
  Keyboard keyboard;
  (void)keyboard.frame({}, {key_event(Key::Enter, true)});
  (void)keyboard.frame(ctrl(), {key_event(Key::K, true)});
  // Focus lost (another window, a text field of the program): last pressed first.
  EXPECT_EQ(keyboard.frame(ctrl(), {key_event(Key::J, true)}, true, false),
            (Events{key(0x6b, false), key(0xff0d, false), key(kCtrl, false)}));
  // Their releases come later, with the focus back: nothing more is sent.
  EXPECT_TRUE(keyboard.frame({}, {key_event(Key::K, false), key_event(Key::Enter, false)}).empty());

  // The session screen ends with keys down: they are released through the attached session.
  testing::TestSession test;
  {
    RemoteKeys keys;
    keys.attach(test.session);
    RemoteInput remote(test.session);
    keys.sync_modifiers({.alt = true}, remote);
    keys.press(Key::F, 0x66, remote);
    EXPECT_EQ(test.events(), (Events{key(kAlt, true), key(0x66, true)}));
  }
  EXPECT_EQ(test.events(), (Events{key(0x66, false), key(kAlt, false)}));
}

TEST(ViewerKeyboardInput, FullQueueCountsEveryDroppedKey) {
  testing::TestSession test(1);
  RemoteInput remote(test.session);
  send_committed_text(remote, "ab", "Text");
  EXPECT_EQ(test.events(), (Events{key(0x61, true)}));
  EXPECT_EQ(test.dropped(), 3U);
  test.close_input();
  remote.tap(0x61);
  EXPECT_EQ(test.dropped(), 5U);
}

TEST(ViewerKeyboardInput, LogNamesNamedKeysAndChordsNeverTypedCharacters) {
  log::CaptureSink capture;
  Keyboard keyboard;
  keyboard.store.text = "pw";
  (void)keyboard.frame(
      {}, {key_event(Key::Q, true, "q"), text("q"), key_event(Key::Enter, true, "Enter")});
  (void)keyboard.frame(alt(),
                       {key_event(Key::W, true, "w"), key_event(Key::F7, true, "F7"), paste()});
  bool saw_enter = false;
  bool saw_f7 = false;
  for (const log::CapturedEvent& event : capture.events()) {
    for (const auto& [name, value] : event.fields) {
      EXPECT_EQ(value.find('q'), std::string::npos) << event.message << " " << name;
      EXPECT_EQ(value.find('Q'), std::string::npos) << event.message << " " << name;
      EXPECT_EQ(value.find("0x71"), std::string::npos) << event.message << " " << name;
      EXPECT_EQ(value.find("pw"), std::string::npos) << event.message << " " << name;
    }
    if (event.message == "kbd: Named") saw_enter = *event.field("key") == "\"Enter\"";
    if (event.message == "kbd: Chord-NoKeysym (DROPPED)") saw_f7 = *event.field("key") == "\"F7\"";
  }
  EXPECT_TRUE(saw_enter);
  EXPECT_TRUE(saw_f7);
  EXPECT_EQ(capture.with_message("kbd: committed text").size(), 1U);
  // Alt+W is a shortcut: its key and keysym are named.
  const auto chords = capture.with_message("kbd: Chord");
  ASSERT_EQ(chords.size(), 1U);
  EXPECT_EQ(*chords[0].field("key"), "\"W\"");
  EXPECT_EQ(*chords[0].field("ks"), "\"0x77\"");
  ASSERT_EQ(capture.with_message("kbd: Paste (synthesising Ctrl+V)").size(), 1U);
  EXPECT_EQ(*capture.with_message("kbd: Paste (synthesising Ctrl+V)")[0].field("len"), "2");
}

}  // namespace
}  // namespace hollesmirn::native
