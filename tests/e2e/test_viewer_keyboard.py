"""The keyboard and the desktop size of a live session, driven as a user drives them, against
a real Xvnc desktop: a chord let go modifier first, fast chords and typing reach a remote
terminal as typed; Shift chords and the session shortcuts leave the remote's Caps Lock off;
a key held while another window takes the focus is released on the remote; keys typed just
before the sign-out shortcut reach the remote before the connection closes; after sign-out
and after the window is closed nothing stays held; a second sign-in, by keyboard alone,
leaves the remote desktop at the screen's size; on a German layout AltGr characters arrive
as typed while Alt chords stay chords, and on a US layout the right Alt is an Alt. On an X11
desktop and on a Wayland one.

What the client sent is read from the multiplexer's record of each connection."""

import os
import time
import unittest

from client_window import WAYLAND, X11, wait_for
from desktops import caps_lock_on, screen_size
from live_session import (assert_local_screen_shows, new_client_window, read_text,
                          remote_view_beside, start_live_session_pieces, start_remote_terminal,
                          start_resized_session, watch_remote_events)
from rfb_script import client_messages, keys_left_down

LOCAL_SIZE = (1280, 1024)
ALT_L = 0xffe9
KEYSYM_Q = 0x71
KEYSYM_Q_SHIFTED = 0x51
# The key right of the space bar: Alt_R on a US layout, ISO_Level3_Shift (AltGr) on a German.
RIGHT_ALT_KEYCODE = "108"
# Away from the remote terminal: keys go to the remote root window.
BARE_ROOT = (900, 700)
# The session shortcuts besides sign-out (Q) and the upload chooser (U), whose dialog would
# take the keyboard from the client.
SHORTCUT_LETTERS = "dzpfcv"


def remote_key_events(xev_output, kind, keysym_name):
    """The events of `kind` ("KeyPress", "KeyRelease") for the key of that keysym name."""
    return [block for block in xev_output.split("\n\n")
            if block.startswith(kind) and ", %s)" % keysym_name in block]


class ViewerKeyboardTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE, desktop=self.DESKTOP)

    def start_session(self, client):
        return start_resized_session(self, client, LOCAL_SIZE)

    def sent(self, connection=-1):
        """What the client sent on one of its connections, as client messages."""
        with self.mux.lock:
            return client_messages(bytes(self.mux.connections[connection].rfb_from_client))

    def wait_until_closed(self, connection):
        self.assertTrue(self.mux.wait_for(lambda: not self.mux.connections[connection].alive,
                                          15), "the session stayed connected")

    def assert_sent_as_alt_chord(self, *steps):
        """The key steps reach the remote as Alt_L down, then the chord's q, all let go."""
        start = len(self.sent())
        self.client.keys(*steps)
        self.assertTrue(wait_for(lambda: ("key", ALT_L, False) in self.sent()[start:], 10),
                        self.sent()[start:])
        keys = [m[1:] for m in self.sent()[start:] if m[0] == "key"]
        self.assertEqual(keys[:2], [(ALT_L, True), (KEYSYM_Q, True)])
        self.assertEqual(keys_left_down(self.sent()), set())

    def assert_caps_lock_stays_off(self, chord, connection=-1):
        """Once `chord` is let go on the remote, its Caps Lock is still off."""
        self.assertTrue(wait_for(lambda: not keys_left_down(self.sent(connection)), 10),
                        self.sent(connection)[-8:])
        time.sleep(0.2)  # the server has taken the last release
        self.assertFalse(caps_lock_on(self.remote.display), "Caps Lock turned on by " + chord)

    def remote_terminal(self):
        """A remote `cat` under the pointer; returns a function reading what it got."""
        typed = os.path.join(self.client.folder, "typed.txt")
        start_remote_terminal(self, typed)
        self.client.move_pointer(60, 40)
        return lambda: read_text(typed)

    def test_chords_focus_sign_out_and_second_sign_in(self):
        client = self.start_session(self.client)
        typed = self.remote_terminal()
        # Ctrl down, K down, Ctrl up, K up, as people let go; then k three times. A K left
        # held would swallow the first k.
        client.keys("keydown", "ctrl", "keydown", "k", "keyup", "ctrl", "keyup", "k")
        client.type_text("kkk")
        # Fast chords: xdotool lets go of the modifier before the letter, often in one frame.
        client.keys("key", "ctrl+a")
        client.keys("key", "shift+a")
        client.tap_keys("Return")
        self.assertTrue(wait_for(lambda: typed() == "\x0bkkk\x01A\n", 10), repr(typed()))

        # A Shift chord and the session shortcuts (each twice: its window opens and goes)
        # leave the remote's Caps Lock as it was, and a plain k then arrives lower case.
        client.move_pointer(*BARE_ROOT)
        self.assertFalse(caps_lock_on(self.remote.display))
        client.keys("key", "ctrl+shift+k")
        self.assert_caps_lock_stays_off("Ctrl+Shift+K")
        for letter in SHORTCUT_LETTERS + SHORTCUT_LETTERS:
            client.hold_chord("ctrl+alt+shift", letter)
            self.assert_caps_lock_stays_off("Ctrl+Alt+Shift+" + letter.upper())
        client.move_pointer(60, 40)
        client.type_text("k")
        client.tap_keys("Return")
        self.assertTrue(wait_for(lambda: typed().endswith("A\nk\n"), 10), repr(typed()))

        # Keys held while another window takes the focus are let go on the remote.
        client.move_pointer(*BARE_ROOT)
        remote_keys = watch_remote_events(self, "keyboard")
        client.keys("keydown", "ctrl+j")
        self.assertTrue(wait_for(lambda: remote_key_events(remote_keys(), "KeyPress", "j"), 10),
                        remote_keys())
        with self.local.other_window_focused():
            self.assertTrue(wait_for(lambda: remote_key_events(remote_keys(), "KeyRelease", "j")
                                     and remote_key_events(remote_keys(), "KeyRelease",
                                                           "Control_L"), 10),
                            "still held on the remote: " + remote_keys())
            client.keys("keyup", "ctrl+j")
        self.assertEqual(keys_left_down(self.sent()), set())

        # The user's sign-out straight after typing, in one run of keys with no pause: what
        # was typed reaches the remote terminal before the connection closes; the shortcut's
        # letter stays with the program (only the modifiers held reached the remote), and
        # every key was let go.
        client.move_pointer(60, 40)
        client.keys("key", "--delay", "0", "b", "y", "e", "Return",
                    "keydown", "ctrl+alt+shift", "key", "q")
        client.keys("keyup", "ctrl+alt+shift")
        self.wait_until_closed(0)
        self.assertTrue(wait_for(lambda: typed().endswith("A\nk\nbye\n"), 10), repr(typed()))
        self.assertNotIn(("key", KEYSYM_Q_SHIFTED, True), self.sent(0))
        self.assertEqual(keys_left_down(self.sent(0)), set())
        self.assert_caps_lock_stays_off("Ctrl+Alt+Shift+Q", 0)
        self.assertEqual(client.close(), 0, client.log())

        # A new start, signed in by keyboard alone, against the remote left at the screen's
        # size: it stays so (no size for the sign-in window is ever asked for), and the
        # screen shows it pixel for pixel.
        again = start_resized_session(self, new_client_window(self), LOCAL_SIZE,
                                      by_keyboard=True)
        assert_local_screen_shows(self, remote_view_beside(self, again, LOCAL_SIZE))
        self.assertEqual(screen_size(self.remote.display), LOCAL_SIZE)
        sizes = [m[1:] for m in self.sent(1) if m[0] == "size"]
        self.assertTrue(all(size == LOCAL_SIZE for size in sizes), sizes)

        # The window closed with a key held: it is released before the connection goes.
        if self.local.closes_full_screen_windows:
            again.keys("keydown", "Left")
            self.assertTrue(wait_for(lambda: keys_left_down(self.sent(1)), 10), self.sent(1))
            self.assertEqual(again.close(), 0, again.log())
            again.keys("keyup", "Left")
            self.wait_until_closed(1)
            self.assertEqual(keys_left_down(self.sent(1)), set())
        self.assertNotIn("kkk", client.log(), "typed text is never logged")

    def test_altgr_characters_on_a_german_layout(self):
        client = self.start_session(self.client)
        # On the US layout the desktop starts with, the right Alt is an Alt like the left.
        self.assert_sent_as_alt_chord("keydown", RIGHT_ALT_KEYCODE, "key", "q", "keyup",
                                      RIGHT_ALT_KEYCODE)
        self.local.set_keyboard_layout("de")
        typed = self.remote_terminal()
        start = len(self.sent())
        client.type_text("@{[]}\\~|")
        # The AltGr key itself (ISO_Level3_Shift on keycode 108) with Q.
        client.keys("keydown", RIGHT_ALT_KEYCODE, "key", "q", "keyup", RIGHT_ALT_KEYCODE)
        client.tap_keys("Return")
        self.assertTrue(wait_for(lambda: typed() == "@{[]}\\~|@\n", 10), repr(typed()))
        self.assertNotIn(("key", ALT_L, True), self.sent()[start:], "AltGr went out as Alt")

        # The left Alt stays the Alt of shortcuts.
        self.assert_sent_as_alt_chord("key", "alt+q")
        self.assertEqual(client.close(), 0, client.log())


class ViewerKeyboardOnWaylandTest(ViewerKeyboardTest):
    DESKTOP = WAYLAND


if __name__ == "__main__":
    unittest.main()
