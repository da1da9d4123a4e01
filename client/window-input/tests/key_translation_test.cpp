/*
 * Tests WindowInputAdapter's translation of SDL key and text events into toolkit input events. It
 * covers which logical and physical key a press yields, and which keys give nothing. It checks
 * when text is kept or dropped, which chords become copy, cut or paste events, and that those
 * events never read the clipboard. It also checks that each event keeps the modifiers of its own
 * press, that a shortcut chord is seen by the frame even when tapped within it, and which keys the
 * trace log names. Every test pushes SDL events through translate_window_event and then collects
 * one frame with take_frame_input.
 */
#include "window_input/input/key_translation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log/log_sink.hpp"
#include "test_support.hpp"

namespace hollesmirn::window_input {
namespace {

using testing::key_event;
using testing::make_adapter;
using testing::text_event;

// The per-event result of translate_window_event is ignored. Only the events gathered by
// take_frame_input for a 100 by 100 frame are returned.
std::vector<InputEvent> translate(WindowInputAdapter& adapter, const std::vector<SDL_Event>& events,
                                  WindowContext context = {}) {
  for (const SDL_Event& event : events) {
    (void)adapter.translate_window_event(event, context);
  }
  return adapter.take_frame_input({100, 100}, context).events;
}

// If the list is empty, at() throws. If the first event is not a KeyEvent, std::get throws. Either
// way the test fails instead of reading a wrong event.
const KeyEvent& only_key(const std::vector<InputEvent>& events) {
  EXPECT_EQ(events.size(), 1U);
  return std::get<KeyEvent>(events.at(0));
}

struct KeyCase {
  const char* name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  // A nullopt key means the press must produce no event at all. The physical field is compared
  // only when key is set.
  std::optional<Key> key;  // none: no event at all
  std::optional<Key> physical;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

// A single press per case, with no modifiers and no text.
TEST_P(KeyTable, PressGivesToolkitKeys) {
  const KeyCase& c = GetParam();
  auto adapter = make_adapter();
  // Each case gets a fresh adapter, so held modifiers from one case never reach another.
  const auto events = translate(adapter, {key_event(true, c.sym, c.scancode)});
  if (!c.key) {
    EXPECT_TRUE(events.empty());
    return;
  }
  const KeyEvent& key = only_key(events);
  EXPECT_EQ(key.key, *c.key);
  EXPECT_EQ(key.physical_key, c.physical);
  EXPECT_TRUE(key.pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"letter", SDLK_a, SDL_SCANCODE_A, Key::A, Key::A},
        // AZERTY: the key in the Q position types a; the logical key wins.
        KeyCase{"azerty_q", SDLK_a, SDL_SCANCODE_Q, Key::A, Key::Q},
        KeyCase{"digit", SDLK_1, SDL_SCANCODE_1, Key::Num1, Key::Num1},
        KeyCase{"keypad_digit", SDLK_KP_7, SDL_SCANCODE_KP_7, Key::Num7, Key::Num7},
        KeyCase{"keypad_enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, Key::Enter, Key::Enter},
        KeyCase{"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, Key::Enter, Key::Enter},
        KeyCase{"space", SDLK_SPACE, SDL_SCANCODE_SPACE, Key::Space, Key::Space},
        KeyCase{"arrow", SDLK_UP, SDL_SCANCODE_UP, Key::ArrowUp, Key::ArrowUp},
        KeyCase{"semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, Key::Semicolon,
                Key::Semicolon},
        KeyCase{"backquote", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, Key::Backtick, Key::Backtick},
        KeyCase{"equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, Key::Equals, Key::Equals},
        KeyCase{"f24", SDLK_F24, SDL_SCANCODE_F24, Key::F24, Key::F24},
        KeyCase{"power", SDLK_POWER, SDL_SCANCODE_POWER, Key::F33, Key::F33},
        KeyCase{"volume_up", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, Key::F34, Key::F34},
        KeyCase{"volume_down", SDLK_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN, Key::F35, Key::F35},
        // Cyrillic layout: no Latin logical key, the physical position decides.
        KeyCase{"cyrillic_es", 0x0441, SDL_SCANCODE_C, Key::C, Key::C},
        // A dead key without a character of its own on the Quote position.
        KeyCase{"dead_quote", SDLK_UNKNOWN, SDL_SCANCODE_APOSTROPHE, Key::Quote, Key::Quote},
        KeyCase{"shift_alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, std::nullopt, std::nullopt},
        KeyCase{"numpad_multiply", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, std::nullopt,
                std::nullopt},
        KeyCase{"media_key", SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, std::nullopt, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// With Ctrl held, the "a" text is dropped and only the key event remains. The Ctrl press alone
// gives no event, so exactly one is left.
TEST(KeyTranslation, ControlLetterIsKeyWithoutText) {
  auto adapter = make_adapter();
  const auto events =
      translate(adapter, {key_event(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL),
                          key_event(true, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), text_event("a")});
  const KeyEvent& key = only_key(events);
  EXPECT_EQ(key.key, Key::A);
  EXPECT_TRUE(key.modifiers.ctrl);
  EXPECT_TRUE(key.modifiers.command);
  EXPECT_EQ(key.modifiers, (Modifiers{.ctrl = true, .command = true}));  // nothing else held
}

// Alt alone keeps the text and reports alt. With right_alt_is_altgr set, right Alt counts as
// AltGraph: text is kept and alt is not reported.
TEST(KeyTranslation, AltAndAltGrKeepText) {
  {
    auto adapter = make_adapter();
    const auto events =
        translate(adapter, {key_event(true, SDLK_a, SDL_SCANCODE_A, KMOD_LALT), text_event("a")});
    ASSERT_EQ(events.size(), 2U);
    EXPECT_TRUE(std::get<KeyEvent>(events[0]).modifiers.alt);
    EXPECT_EQ(std::get<TextEvent>(events[1]).text, "a");
  }
  {
    // AltGr+e on a layout whose right Alt is AltGraph: text, and Alt is not held.
    auto adapter = make_adapter();
    WindowContext context;
    context.right_alt_is_altgr = true;
    const auto events = translate(
        adapter, {key_event(true, SDLK_e, SDL_SCANCODE_E, KMOD_RALT), text_event("€")}, context);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_FALSE(std::get<KeyEvent>(events[0]).modifiers.alt);
    EXPECT_EQ(std::get<TextEvent>(events[1]).text, "€");
  }
}

// The key event here uses an unknown key and scancode and adds nothing of its own. So one event
// means the text was delivered, and none means it was dropped.
TEST(KeyTranslation, TextNeedsPrintableCharactersAndNoControl) {
  struct Case {
    const char* text;
    std::uint16_t mod;
    bool delivered;
  };
  const Case cases[] = {
      {"é", KMOD_NONE, true},
      {"A", KMOD_LSHIFT, true},
      {"1", KMOD_LCTRL, false},  // SDL sends text for Ctrl+1
      {";", KMOD_RCTRL, false},
      {"\t", KMOD_NONE, false},  // control character
      {"\x7f", KMOD_NONE, false},
      {"\xee\x80\x80", KMOD_NONE, false},      // U+E000, private use
      {"\xf3\xb0\x80\x80", KMOD_NONE, false},  // U+F0000, private use
      {"\xff", KMOD_NONE, false},              // not UTF-8
      {"\xc1\x81", KMOD_NONE, false},          // "A" in an overlong form
      {"\xed\xa0\x80", KMOD_NONE, false},      // a surrogate
  };
  for (const Case& c : cases) {
    auto adapter = make_adapter();
    // The modifier state comes from the key event before the text.
    const auto events = translate(
        adapter, {key_event(true, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, c.mod), text_event(c.text)});
    EXPECT_EQ(events.size(), c.delivered ? 1U : 0U) << c.text;
  }
}

// The clipboard is read where the paste is acted on, never while the key is translated.
TEST(KeyTranslation, PasteShortcutAsksForAPasteWithoutReadingTheClipboard) {
  // Two clipboard contents are tried, one text with a CRLF and one with nothing. The reads counter
  // must stay at zero for both.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>("a\r\nb"), std::optional<std::string>()}) {
    auto store = std::make_unique<testing::ScriptedClipboard>(text);
    // The reference is taken before the store is moved into the clipboard. Moving the unique_ptr
    // keeps the object it owns, so read.reads still counts reads made through the adapter.
    const testing::ScriptedClipboard& read = *store;
    WindowInputAdapter adapter(DesktopClipboard(nullptr, std::move(store)));
    const auto events = translate(adapter, {key_event(true, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL),
                                            key_event(false, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL),
                                            key_event(true, SDLK_PASTE, SDL_SCANCODE_PASTE)});
    // Ctrl+V press becomes a PasteEvent with Ctrl and command. Its release stays a plain V key
    // event. The dedicated Paste key becomes a PasteEvent with no modifiers.
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(std::get<PasteEvent>(events[0]).modifiers,
              (Modifiers{.ctrl = true, .command = true}));
    const auto& release = std::get<KeyEvent>(events[1]);
    EXPECT_EQ(release.key, Key::V);
    EXPECT_EQ(release.physical_key, Key::V);
    EXPECT_FALSE(release.pressed);
    EXPECT_EQ(std::get<PasteEvent>(events[2]).modifiers, Modifiers{});
    EXPECT_EQ(read.reads, 0);
  }
}

// As these cases show, a bare cut or copy word counts in any letter case, with Unicode spaces
// around lines, and also when followed by file lines. A word that only begins with copy does not
// count, and neither does empty text.
TEST(KeyTranslation, TextsThatReadLikeCopiedFileLists) {
  EXPECT_TRUE(looks_like_copied_file_list("cut"));
  EXPECT_TRUE(looks_like_copied_file_list("\u00a0copy\n\u3000file:///x\u2003"));
  EXPECT_TRUE(looks_like_copied_file_list("Edit\r\nCOPY\r\n"));
  EXPECT_FALSE(looks_like_copied_file_list("copyright\nFILE://x"));
  EXPECT_FALSE(looks_like_copied_file_list(""));
}

// Which chords are clipboard shortcuts. The program's Ctrl+Alt+Shift shortcuts stay keys,
// whatever their letter, so that they only ever do their own thing.
TEST(KeyTranslation, ClipboardShortcutsByChord) {
  enum class Gives { Key, Copy, Cut, Paste };
  // All three left-hand modifiers. Right-hand ones are tried in a separate case.
  const auto all = KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT;
  const struct {
    const char* name;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    std::uint16_t mod;
    Gives gives;
  } cases[] = {
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, Gives::Copy},
      {"Ctrl+X", SDLK_x, SDL_SCANCODE_X, KMOD_LCTRL, Gives::Cut},
      {"Ctrl+V", SDLK_v, SDL_SCANCODE_V, KMOD_RCTRL, Gives::Paste},
      {"Ctrl+Shift+V", SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT, Gives::Paste},
      {"Ctrl+Shift+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, Gives::Copy},
      {"Ctrl+Alt+V", SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LALT, Gives::Paste},
      {"Copy key", SDLK_COPY, SDL_SCANCODE_COPY, KMOD_NONE, Gives::Copy},
      {"Cut key", SDLK_CUT, SDL_SCANCODE_CUT, KMOD_NONE, Gives::Cut},
      {"Paste key", SDLK_PASTE, SDL_SCANCODE_PASTE, KMOD_NONE, Gives::Paste},
      {"Ctrl+C on a Cyrillic layout", 0x0441, SDL_SCANCODE_C, KMOD_LCTRL, Gives::Copy},
      {"Ctrl+Alt+Shift+V", SDLK_v, SDL_SCANCODE_V, all, Gives::Key},
      {"Ctrl+Alt+Shift+C", SDLK_c, SDL_SCANCODE_C, all, Gives::Key},
      {"Ctrl+Alt+Shift+X", SDLK_x, SDL_SCANCODE_X, all, Gives::Key},
      {"Ctrl+Alt+Shift+V, right-hand modifiers", SDLK_v, SDL_SCANCODE_V,
       KMOD_RCTRL | KMOD_RALT | KMOD_RSHIFT, Gives::Key},
      {"Ctrl+Alt+Shift+Z", SDLK_z, SDL_SCANCODE_Z, all, Gives::Key},
      {"Alt+V", SDLK_v, SDL_SCANCODE_V, KMOD_LALT, Gives::Key},
      {"Alt+C", SDLK_c, SDL_SCANCODE_C, KMOD_LALT, Gives::Key},
      {"Shift+V", SDLK_v, SDL_SCANCODE_V, KMOD_LSHIFT, Gives::Key},
  };
  // Each chord gets its own adapter and scripted clipboard. It must give exactly one event, of the
  // kind listed, and read nothing.
  for (const auto& c : cases) {
    auto store = std::make_unique<testing::ScriptedClipboard>("clip");
    const testing::ScriptedClipboard& read = *store;
    WindowInputAdapter adapter(DesktopClipboard(nullptr, std::move(store)));
    const auto events = translate(adapter, {key_event(true, c.sym, c.scancode, c.mod)});
    ASSERT_EQ(events.size(), 1U) << c.name;
    switch (c.gives) {
      case Gives::Key:
        EXPECT_TRUE(std::holds_alternative<KeyEvent>(events[0])) << c.name;
        break;
      case Gives::Copy:
        EXPECT_TRUE(std::holds_alternative<CopyEvent>(events[0])) << c.name;
        break;
      case Gives::Cut:
        EXPECT_TRUE(std::holds_alternative<CutEvent>(events[0])) << c.name;
        break;
      case Gives::Paste:
        EXPECT_TRUE(std::holds_alternative<PasteEvent>(events[0])) << c.name;
        break;
    }
    EXPECT_EQ(read.reads, 0) << c.name;
  }
}

TEST(KeyTranslation, EventsCarryTheModifiersOfTheirPress) {
  // Whole chords within one frame, released in the order people release them: modifier
  // first. The frame's modifiers show only the end; each event keeps its own.
  auto adapter = make_adapter("clip");
  const auto events =
      translate(adapter, {key_event(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
                          key_event(true, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), text_event("A"),
                          key_event(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT),
                          key_event(false, SDLK_a, SDL_SCANCODE_A),
                          key_event(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL),
                          key_event(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL),
                          key_event(true, SDLK_x, SDL_SCANCODE_X, KMOD_LCTRL),
                          key_event(true, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL),
                          key_event(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL)});
  ASSERT_EQ(events.size(), 6U);
  const Modifiers shift{.shift = true};
  const Modifiers ctrl{.ctrl = true, .command = true};
  EXPECT_EQ(std::get<KeyEvent>(events[0]).modifiers, shift);
  EXPECT_EQ(std::get<TextEvent>(events[1]).modifiers, shift);
  EXPECT_EQ(std::get<KeyEvent>(events[2]).modifiers, Modifiers{});
  EXPECT_EQ(std::get<CopyEvent>(events[3]).modifiers, ctrl);
  EXPECT_EQ(std::get<CutEvent>(events[4]).modifiers, ctrl);
  EXPECT_EQ(std::get<PasteEvent>(events[5]).modifiers, ctrl);
}

// Ctrl+Alt+Shift+V stays a key, as the chord table shows, and the frame reports V as a shortcut
// press. C was never pressed, so it is not reported.
TEST(KeyTranslation, ShortcutChordIsSeenByTheFrame) {
  auto adapter = make_adapter("clip");
  for (const SDL_Event& event :
       {key_event(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL),
        key_event(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LCTRL | KMOD_LALT),
        key_event(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT),
        key_event(true, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT)}) {
    (void)adapter.translate_window_event(event, {});
  }
  const FrameInput input = adapter.take_frame_input({10, 10}, {});
  EXPECT_TRUE(input.shortcut_pressed(Key::V));
  EXPECT_FALSE(input.shortcut_pressed(Key::C));
}

// By the end of the frame every modifier is up, so the frame's own modifiers show no Ctrl. The Q
// press still counts as a shortcut because it was made with the whole chord held.
TEST(KeyTranslation, ShortcutChordTappedWithinOneFrameIsSeen) {
  auto adapter = make_adapter("clip");
  const auto all = KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT;
  for (const SDL_Event& event :
       {key_event(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL),
        key_event(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LCTRL | KMOD_LALT),
        key_event(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, all),
        key_event(true, SDLK_q, SDL_SCANCODE_Q, all), key_event(false, SDLK_q, SDL_SCANCODE_Q, all),
        key_event(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LALT),
        key_event(false, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LCTRL),
        key_event(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE)}) {
    (void)adapter.translate_window_event(event, {});
  }
  const FrameInput input = adapter.take_frame_input({10, 10}, {});
  EXPECT_FALSE(input.modifiers.ctrl);
  EXPECT_TRUE(input.shortcut_pressed(Key::Q));
}

// The q press and Enter give two "key translated" lines, and the text gives none. No field of the
// q line contains the letter in either case. The Enter line names its logical key.
TEST(KeyTranslation, TraceNamesNamedKeysOnly) {
  log::CaptureSink capture;
  auto adapter = make_adapter();
  (void)translate(adapter, {key_event(true, SDLK_q, SDL_SCANCODE_Q), text_event("q"),
                            key_event(true, SDLK_RETURN, SDL_SCANCODE_RETURN)});
  const auto lines = capture.with_message("key translated");
  ASSERT_EQ(lines.size(), 2U);
  for (const auto& field : lines[0].fields) {
    EXPECT_THAT(field.second, ::testing::Not(::testing::HasSubstr("q"))) << field.first;
    EXPECT_THAT(field.second, ::testing::Not(::testing::HasSubstr("Q"))) << field.first;
  }
  EXPECT_EQ(*lines[1].field("logical"), "\"Enter\"");
}

}  // namespace
}  // namespace hollesmirn::window_input
