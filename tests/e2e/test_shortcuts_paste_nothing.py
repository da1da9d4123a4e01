"""The program's own Ctrl+Alt+Shift shortcuts do one thing. With a copied-file list left on the
local clipboard after it was pasted once with Ctrl+V (as a file manager leaves it), pressing
Ctrl+Alt+Shift+V twice opens and closes the V1 features window and uploads nothing more: the
workspace sees exactly one offer-upload. On an X11 desktop (Xvfb with openbox) and on a Wayland
one, against the real Xvnc desktop behind the test multiplexer."""

import base64
import json
import os
import unittest
import urllib.parse

from client_window import WAYLAND, X11, wait_for
from live_session import sign_in_to_session, start_live_session_pieces

LOCAL_SIZE = (1280, 1024)
CLIPBOARD_CHANNEL = 3
FILE_CHANNEL = 4
BRAND = (15, 59, 42)
# The V1 features window's heading at this local size (as the session-screens scenario finds it).
V1_HEADING_ROWS = range(90, 106)
V1_HEADING_COLUMNS = range(68, 90)


def messages(mux, channel):
    """The client's messages on `channel`; callable under the multiplexer's lock."""
    return [json.loads(p) for (_, c, p) in mux.frames if c == channel]


def offers(mux):
    return [m for m in messages(mux, FILE_CHANNEL) if m.get("kind") == "offer-upload"]


def envelope_texts(mux):
    texts = []
    for message in messages(mux, CLIPBOARD_CHANNEL):
        if message.get("kind") == "text" and "bytes" in message:
            texts.append(base64.b64decode(message["bytes"], validate=True).decode())
    return texts


class FeaturesShortcutPastesNothingTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE, desktop=self.DESKTOP)
        self.mux.abilities = {"clipboard_copy_out", "clipboard_paste_in", "file_upload"}

    def features_window_shown(self, client):
        return client.grab().has_colour(BRAND, V1_HEADING_ROWS, V1_HEADING_COLUMNS)

    def test_the_features_shortcut_never_uploads_the_copied_files_again(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        copied = os.path.join(self.client.folder, "big-3mb.bin")
        with open(copied, "wb") as f:
            f.write(os.urandom(3 * 1024 * 1024))
        self.local.copy_text("copy\nfile://" + urllib.parse.quote(copied),
                             "x-special/gnome-copied-files")
        client.move_pointer(500, 400)
        self.assertFalse(self.features_window_shown(client), "the V1 window was open at start")

        client.tap_keys("ctrl+v")
        self.assertTrue(self.mux.wait_for(lambda: offers(self.mux), 15), client.log()[-3000:])
        [offer] = offers(self.mux)
        self.assertEqual(offer.get("filename"), "big-3mb.bin")
        # On Weston the list was read by wl-paste, whose window took the keyboard focus;
        # keys pressed before it is back reach no window at all.
        self.local.wait_for_keyboard_focus_back()

        # The shortcut does its own thing: the window opens, then closes.
        for shown in (True, False):
            client.hold_chord("ctrl+alt+shift", "v")
            self.assertTrue(wait_for(lambda: self.features_window_shown(client) == shown, 10),
                            "the V1 window is %s" % ("closed" if shown else "still open"))

        # A paste request is served in the clipboard bridge's next round, the round that also
        # polls the local clipboard: once a text copied now has reached the workspace, that
        # round is over. Had a shortcut asked for a paste, its upload would be on the file
        # channel by then.
        marker = "after the shortcuts"
        self.local.copy_text(marker)
        # A Wayland window is told of another program's copy at its next click or key.
        client.click(500, 400)
        self.assertTrue(self.mux.wait_for(lambda: marker in envelope_texts(self.mux), 15),
                        "the local clipboard's text never reached the workspace")
        self.assertEqual(len(offers(self.mux)), 1,
                         "the shortcut uploaded the copied files again: %s" % offers(self.mux))
        self.assertNotIn(marker, client.log())
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertEqual(client.close(), 0, client.log()[-3000:])


class FeaturesShortcutPastesNothingOnWaylandTest(FeaturesShortcutPastesNothingTest):
    DESKTOP = WAYLAND


if __name__ == "__main__":
    unittest.main()
