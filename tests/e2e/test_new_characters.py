"""A workspace that keeps showing characters never seen before, through the real window (Xvfb +
openbox, signed in through the form): downloads named with new ideographs, five a second, with
the transfer drawer open; and chat messages, one new character every 0.2 s, with the chat window
open. The window goes on answering the user throughout (a shortcut's window opens, a typed
message goes out), the new characters are drawn with glyphs of their own, and past the fonts'
bound (4096 glyphs) a new character shows as the replacement glyph, which the program says
once."""

import hashlib
import json
import os
import re
import unittest

from client_window import wait_for, wait_until_steady
from live_session import sign_in_to_session, start_live_session_pieces
from paced_steps import PacedSteps
from test_support import screenshot_path

LOCAL_SIZE = (1280, 1024)
FILE_CHANNEL = 4
CHAT_CHANNEL = 9
LIGHT = (251, 253, 251)
FIRST_IDEOGRAPH = 0x4E00
MOST_ADDED_GLYPHS = 4096
ATLAS_FULL = "font atlas full: new characters show as the replacement glyph"
ADDED = re.compile(r"glyphs added to the font atlas glyphs=(\d+)")
REPLACEMENT = "\ufffd"
# The chat window at its first place (points are pixels here): its body; in its history, the
# columns where the character after "note " is drawn (left of them the sender's name and the
# word, right of them nothing), and the history's rows.
CHAT_BODY = (range(70, 560, 10), range(90, 480, 10))
NOTE_CHARACTER_COLUMNS = range(293, 330)
HISTORY_ROWS = range(106, 352)
# The transfer drawer's rows: amber boxes on the brand fill, down the window's right side.
ROW_FILL = (230, 179, 0)
ROW_EDGE = (183, 131, 47)


def message(**fields):
    return json.dumps(fields, separators=(",", ":"), ensure_ascii=False).encode()


def glyphs_added(client):
    return sum(int(n) for n in ADDED.findall(client.log()))


def drawer_rows(shot):
    """The transfer rows' boxes, top first, as (top, bottom, left, right) inside their edges:
    the runs of the row fill down the boxes' first inner column (the drawer sits at the bottom
    right of the full-screen window)."""
    width, height = LOCAL_SIZE
    columns = [x for x in range(width // 3, width) for y in range(height // 2, height, 3)
               if shot.pixel(x, y) == ROW_FILL]
    if not columns:
        return []
    left = min(columns) + 1
    rows, top = [], None
    for y in range(height // 3, height):
        inside = shot.pixel(left, y) == ROW_FILL
        if inside and top is None:
            top = y
        elif not inside and top is not None:
            right = left
            while right + 1 < width and shot.pixel(right + 1, top) == ROW_FILL:
                right += 1
            rows.append((top, y, left, right))
            top = None
    return rows


def pixels_of_rows(shot):
    return [pixels(shot, *row) for row in drawer_rows(shot)[:2]]


def pixels(shot, top, bottom, left, right):
    return [shot.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]


def same_rows_drawn(shot, first, second):
    """Whether two rows of the drawer show the same picture (compared over the shorter)."""
    height = min(first[1] - first[0], second[1] - second[0])
    right = min(first[3], second[3])
    return (pixels(shot, first[0], first[0] + height, first[2], right) ==
            pixels(shot, second[0], second[0] + height, second[2], right))


def note_lines(shot):
    """The history's lines with ink where the character after "note " goes, bottom last, as
    their pixels there."""
    lines, current = [], []
    for y in HISTORY_ROWS:
        row = [shot.pixel(x, y) for x in NOTE_CHARACTER_COLUMNS]
        if any(sum(p) < 500 for p in row):
            current.append(row)
        elif current:
            lines.append(current)
            current = []
    if current:
        lines.append(current)
    return lines


class NewCharacters(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.update({"file_download", "chat"})
        self.downloads = os.path.join(self.client.folder, "downloads")
        os.mkdir(self.downloads)
        self.client.env["XDG_DOWNLOAD_DIR"] = self.downloads
        self.client.env["HOLLESMIRN_LOG"] = "info,hollesmirn::fonts=debug"

    def pace(self, interval, count, step):
        pacer = PacedSteps(interval, count, step).start()
        self.addCleanup(pacer.stop)
        return pacer

    def offer(self, transfer, name):
        content = b"new characters"
        self.mux.send(FILE_CHANNEL, message(kind="offer-download", transfer_id=transfer,
                                            filename=name, size=len(content),
                                            sha256=hashlib.sha256(content).hexdigest()))
        self.mux.send(FILE_CHANNEL, message(kind="chunk", transfer_id=transfer, seq=0,
                                            data=list(content)))
        self.mux.send(FILE_CHANNEL, message(kind="complete", transfer_id=transfer, success=True,
                                            reason=None))

    def saved(self):
        return len(os.listdir(self.downloads))

    def offer_and_settle(self, client, transfer, name):
        """Offers a download and waits until it is saved and the drawer's picture settles."""
        before = self.saved()
        self.offer(transfer, name)
        self.assertTrue(wait_for(lambda: self.saved() == before + 1, 30), "not saved: " + name)
        self.assertTrue(wait_until_steady(lambda: pixels_of_rows(client.grab()), 30, reads=5),
                        "the drawer does not settle")

    def assert_rows(self, client, same, what):
        """The drawer's two newest rows (the last offer, and the one before it, named with as
        many replacement characters) show the same picture, or not."""
        shot = client.grab()
        rows = drawer_rows(shot)
        self.assertGreaterEqual(len(rows), 2, "the drawer's rows")
        self.assertEqual(same_rows_drawn(shot, rows[0], rows[1]), same, what)

    def test_downloads_named_with_new_ideographs_in_the_open_drawer(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        client.hold_chord("ctrl+alt+shift", "f")
        client.move_pointer(20, 20)
        per_name = 24

        def name(first, suffix=".txt"):
            return "".join(chr(c) for c in range(first, first + per_name)) + suffix

        # New ideographs are drawn with glyphs of their own: their row is not the row of as
        # many replacement characters.
        self.offer_and_settle(client, "ref-1", REPLACEMENT * per_name + "-1.txt")
        self.offer_and_settle(client, "first", name(FIRST_IDEOGRAPH, "-1.txt"))
        client.screenshot(screenshot_path("new-characters-drawer-first.png"))
        self.assert_rows(client, False, "new ideographs drawn as the replacement glyph")

        # Five downloads a second, each with new ideographs, twice the bound's worth.
        count = 2 * MOST_ADDED_GLYPHS // per_name
        flood = FIRST_IDEOGRAPH + per_name

        def download(i):
            self.offer("dl-%d" % i, name(flood + i * per_name))
        pacer = self.pace(0.2, count, download)

        # While they come, the window answers: the chat window opens and closes again.
        self.assertTrue(wait_for(lambda: pacer.done >= 20, 30))
        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(LIGHT, *CHAT_BODY), 30),
                        "no chat window while the downloads come")
        client.screenshot(screenshot_path("new-characters-drawer.png"))
        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: pacer.done == count, 240))
        self.assertTrue(wait_for(lambda: self.saved() == count + 2, 60),
                        "%d of %d downloads saved" % (self.saved(), count + 2))

        # Past the bound new ideographs show as the replacement glyph, and the program says so
        # once.
        past = flood + count * per_name
        self.offer_and_settle(client, "ref-2", REPLACEMENT * per_name + "-2.txt")
        self.offer_and_settle(client, "past", name(past, "-2.txt"))
        client.screenshot(screenshot_path("new-characters-drawer-past-the-bound.png"))
        self.assert_rows(client, True, "new ideographs drawn past the bound")
        self.assertLessEqual(glyphs_added(client), MOST_ADDED_GLYPHS)
        self.assertEqual(client.log().count(ATLAS_FULL), 1, client.log()[-2000:])
        self.assertIsNone(client.proc.poll(), "the program ended")

    def test_chat_with_a_new_character_every_fifth_of_a_second(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(LIGHT, *CHAT_BODY), 10),
                        "no chat window")
        count = 150

        def note(character):
            self.mux.send(CHAT_CHANNEL, message(**{"from": "agent", "text": "note " + character}))
        pacer = self.pace(0.2, count, lambda i: note(chr(FIRST_IDEOGRAPH + i)))

        # While they come, what the user types goes out.
        self.assertTrue(wait_for(lambda: pacer.done >= 20, 30))
        client.click(413, 366)
        client.type_text("still here")
        client.tap_keys("ctrl+Return")
        self.assertTrue(self.mux.wait_for(lambda: any(
            c == CHAT_CHANNEL and b"still here" in p for (_, c, p) in self.mux.frames), 30),
            "the typed message did not go out while the characters came")

        self.assertTrue(wait_for(lambda: pacer.done == count, 120))
        # Every character sent joins the atlas, in the history's font at least.
        self.assertTrue(wait_for(lambda: glyphs_added(client) >= count, 60),
                        "%d glyphs added for %d new characters" % (glyphs_added(client), count))
        # A new character is drawn with a glyph of its own: not as the line of the replacement
        # character above it.
        note(REPLACEMENT)
        note(chr(FIRST_IDEOGRAPH + count))
        self.assertTrue(wait_until_steady(lambda: note_lines(client.grab()), 30, reads=5))
        client.screenshot(screenshot_path("new-characters-chat.png"))
        lines = note_lines(client.grab())
        self.assertGreaterEqual(len(lines), 2, "the history's last lines")
        self.assertNotEqual(lines[-1], lines[-2], "a new character drawn as the replacement glyph")
        self.assertNotIn(ATLAS_FULL, client.log())
        self.assertIsNone(client.proc.poll(), "the program ended")


if __name__ == "__main__":
    unittest.main()
