"""A hostile workspace against the transfer drawer and the chat window, through the real window:
download names and Reject reasons of 20,000 characters and of 1 MiB shown in a row's tooltip
and in the audit, transfer ids of that length, thousands of finished downloads and Acks for
transfers that do not exist; the program stays alive and drawn. A launcher named like a PDF
shows its type and is opened only once the user confirms, and so are a launcher under its
older name, a Java Web Start file, a Flatpak bundle and an extension-less Windows program;
a chat message cannot pose as a support line, nor an address-book contact as the support
contact, and twenty names of 200,000 characters draw as rows that keep apart. Screenshots go
to $HOLLESMIRN_E2E_SHOTS when it names a folder."""

import json
import os
import tempfile
import unittest

from client_window import wait_for, wait_until_steady
from file_server import FILES_CHOOSER_TITLE, FileServer, file_message, pick_in_chooser, set_up_zenity
from hostile_peers import (HOSTILE_OPEN_FILES, hostile_contacts_csv, huge_text_cases,
                           send_unknown_id_answers)
from live_session import sign_in_to_session, start_live_session_pieces

LOCAL_SIZE = (1280, 1024)
FILE_CHANNEL = 4
CHAT_CHANNEL = 9
BRAND = (15, 59, 42)
LIGHT = (251, 253, 251)
PALE = (238, 245, 241)
DANGER = (161, 59, 42)
FILLED = (230, 179, 0)  # the filled part of a progress bar
MAX_FILE_NAME_BYTES = 255
# The chat window at its first place: its contacts column left of the list's scroll bar, from
# its heading down.
CONTACT_COLUMNS = range(66, 236)
CONTACT_ROWS = range(88, 470)
LAUNCHER_NAME = "invoice-2026.pdf" + " " * 180 + ".desktop"


class DrawerView:
    """What the bottom-right transfer drawer shows, read from one screen grab."""

    def __init__(self, client):
        _x, _y, self.width, self.height = client.geometry()
        self.shot = client.grab()
        self.left = max(0, self.width - 760)

    def runs(self, colour, min_length, step=2):
        """(y, x_start, x_end) of horizontal runs of `colour` in the drawer's corner."""
        found = []
        for y in range(max(0, self.height - 900), self.height - 12, step):
            start = None
            for x in range(self.left, self.width - 12):
                hit = self.shot.pixel(x, y) == colour
                if hit and start is None:
                    start = x
                if (not hit or x == self.width - 13) and start is not None:
                    if x - start >= min_length:
                        found.append((y, start, x))
                    start = None
        return found

    def brand_pixels(self):
        return sum(1 for y in range(self.height - 300, self.height - 12, 4)
                   for x in range(self.left, self.width - 12, 4)
                   if self.shot.pixel(x, y) == BRAND)

    def top(self):
        """The highest row of the drawer's fill."""
        rows = [y for (y, a, b) in self.runs(BRAND, 300, step=4)]
        return min(rows) if rows else None

    def bars(self):
        """(centre x, centre y, left, right) of the progress bars (410 points wide), top to
        bottom, found down a column just inside their left edge, where no bar text reaches."""
        colours = (DANGER, FILLED, LIGHT)
        runs = [r for colour in colours for r in self.runs(colour, 300) if r[2] - r[1] <= 420]
        if not runs:
            return []
        left = min(r[1] for r in runs)
        right = max(r[2] for r in runs)
        bars, top = [], None
        for y in range(max(0, self.height - 900), self.height - 12):
            inside = self.shot.pixel(left + 3, y) in colours
            if inside and top is None:
                top = y
            if not inside and top is not None:
                if y - top >= 10:
                    bars.append(((left + right) // 2, (top + y) // 2, left, right))
                top = None
        return bars

    def light_pixels(self, columns, rows):
        return sum(1 for y in rows for x in columns
                   if 0 <= x < self.width and 0 <= y < self.height and
                   self.shot.pixel(x, y) == LIGHT)


def text_lines(shot, columns, rows):
    """(top, bottom, rightmost x) of each band of rows holding dark text pixels."""
    lines, top, right = [], None, 0
    for y in rows:
        dark = [x for x in columns if sum(shot.pixel(x, y)) < 300]
        if dark and top is None:
            top, right = y, 0
        if dark:
            right = max(right, max(dark))
        if not dark and top is not None:
            lines.append((top, y, right))
            top = None
    return lines


class HostileTransfersTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.update({"file_upload", "file_download", "chat"})
        self.downloads = os.path.join(self.client.folder, "downloads")
        os.mkdir(self.downloads)
        with open(os.path.join(self.client.config, "hollesmirn", "settings.json"), "w") as f:
            f.write('{\n  "downloads_dir": %s,\n  "suppress_v1_features_on_startup": true\n}'
                    % json.dumps(self.downloads))
        self.shots = os.environ.get("HOLLESMIRN_E2E_SHOTS") or tempfile.mkdtemp(
            prefix="hollesmirn-shots-")

    def screenshot(self, client, name):
        path = os.path.join(self.shots, name + ".png")
        client.screenshot(path)
        return path

    def assert_alive_and_drawn(self, client):
        self.assertIsNone(client.proc.poll(), client.log()[-3000:])
        self.assertTrue(wait_for(lambda: DrawerView(client).brand_pixels() > 500, 10),
                        "the drawer is not drawn")

    def open_drawer(self, client):
        client.hold_chord("ctrl+alt+shift", "f")
        self.assertTrue(wait_for(lambda: DrawerView(client).brand_pixels() > 500, 15),
                        "no transfer drawer")

    def hover_each_bar(self, client):
        """Rests the pointer on each bar until its tooltip (a light box by the pointer) shows."""
        for centre_x, y, _start, _end in DrawerView(client).bars():
            client.move_pointer(centre_x - 150, y - 200)
            area = (range(centre_x + 10, centre_x + 330, 4), range(y - 120, y + 120, 4))
            before = DrawerView(client).light_pixels(*area)
            client.move_pointer(centre_x, y)
            self.assertTrue(wait_for(lambda: client.proc.poll() is not None or
                                     DrawerView(client).light_pixels(*area) > before + 100, 10),
                            "no tooltip at %d,%d" % (centre_x, y))
            self.assertIsNone(client.proc.poll(), client.log()[-3000:])

    def show_audit(self, client):
        """Clicks "Show audit", the pale button right of the accent "Upload folder"."""
        client.move_pointer(20, 20)  # no tooltip over the buttons
        self.assertTrue(wait_for(lambda: DrawerView(client).runs((21, 85, 61), 60), 10),
                        "no Upload folder button")
        view = DrawerView(client)
        before = view.top()
        accent = view.runs((21, 85, 61), 60)
        self.assertTrue(accent, "no Upload folder button")
        top, bottom = min(r[0] for r in accent), max(r[0] for r in accent)
        end = max(r[2] for r in accent)
        pale = [r for r in view.runs(PALE, 10) if top <= r[0] <= bottom and r[1] > end]
        self.assertTrue(pale, "no Show audit button")
        first = min(r[1] for r in pale)
        button = [r for r in pale if r[1] <= first + 4]
        client.click((first + max(r[2] for r in button)) // 2,
                     (min(r[0] for r in button) + max(r[0] for r in button)) // 2)
        client.move_pointer(20, 20)  # the button's hover text would cover the drawer's top
        self.assertTrue(wait_for(lambda: (DrawerView(client).top() or 10 ** 6) < before, 10),
                        "the audit did not open")

    def test_huge_names_reasons_and_ids_leave_the_program_alive_and_drawn(self):
        set_up_zenity(self.client)
        server = FileServer(self.mux).start(self)
        with open(os.path.join(self.client.workdir, "refused.bin"), "wb") as f:
            f.write(b"x" * 1000)
        client = sign_in_to_session(self, self.client.start())
        self.open_drawer(client)

        for label, text in huge_text_cases():
            # A name that is saved, and one whose download the workspace then rejects.
            content = label.encode()
            saved_id, rejected_id = "saved-" + label, "rejected-" + label
            server.offer_download(saved_id, text + ".pdf", content)
            server.send_download(saved_id, content)
            server.offer_download(rejected_id, text + ".txt", b"never")
            self.mux.send(FILE_CHANNEL, file_message(kind="reject", transfer_id=rejected_id,
                                                     reason=text))
            # An offer and an Ack whose ids are that long: dropped unanswered.
            self.mux.send(FILE_CHANNEL, file_message(kind="offer-download", transfer_id=text,
                                                     filename="x", size=1, sha256="0" * 64))
            self.mux.send(FILE_CHANNEL, file_message(kind="ack", transfer_id=text, seq=0))
            self.assertTrue(wait_for(lambda: len(os.listdir(self.downloads)) >=
                                     len([c for c in huge_text_cases() if c[0] <= label]), 30),
                            client.log()[-3000:])

        # An upload the workspace refuses with a reason of 1 MiB.
        server.reject_uploads = huge_text_cases()[-1][1]
        pick_in_chooser(client, FILES_CHOOSER_TITLE,
                        lambda: client.hold_chord("ctrl+alt+shift", "u"), "ctrl+a", "Return")
        self.assertTrue(wait_for(lambda: server.messages("offer-upload"), 30),
                        client.log()[-3000:])

        saved = sorted(os.listdir(self.downloads))
        self.assertEqual(len(saved), 2, saved)
        for name in saved:
            self.assertLessEqual(len(name.encode()), MAX_FILE_NAME_BYTES)
            self.assertTrue(name.endswith(".pdf"), name)
        self.assertEqual(server.messages("accept", huge_text_cases()[0][1]), [])
        self.assertEqual([m[2] for m in server.messages("accept")],
                         ["saved-" + huge_text_cases()[0][0], "rejected-" + huge_text_cases()[0][0],
                          "saved-" + huge_text_cases()[1][0], "rejected-" + huge_text_cases()[1][0]])

        self.assertTrue(wait_for(lambda: len(DrawerView(client).bars()) >= 5, 15),
                        "rows: %r" % DrawerView(client).bars())
        self.hover_each_bar(client)
        self.screenshot(client, "huge-texts-tooltip")
        self.show_audit(client)
        self.hover_each_bar(client)
        self.screenshot(client, "huge-texts-audit")
        self.assert_alive_and_drawn(client)
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_thousands_of_finished_downloads_and_unknown_answers_keep_the_table_bounded(self):
        server = FileServer(self.mux).start(self)
        client = sign_in_to_session(self, self.client.start())
        self.open_drawer(client)
        count = 600
        for n in range(count):
            content = b"%d" % n
            server.offer_download("many-%d" % n, "file-%d.bin" % n, content)
            server.send_download("many-%d" % n, content)
        send_unknown_id_answers(self.mux, 300, id_bytes=64 * 1024)
        self.assertTrue(wait_for(lambda: len(os.listdir(self.downloads)) == count, 120),
                        "%d saved" % len(os.listdir(self.downloads)))
        # The file channel went on answering after the unknown answers.
        server.offer_download("last", "last.bin", b"last")
        server.send_download("last", b"last")
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(self.downloads,
                                                                     "last.bin")), 30))
        self.assertTrue(wait_for(lambda: len(DrawerView(client).bars()) == 8, 15),
                        "rows: %r" % DrawerView(client).bars())
        self.screenshot(client, "many-downloads")
        self.assert_alive_and_drawn(client)
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def recording_opener(self):
        """A stand-in xdg-open on the client's PATH that writes each argument it is given to
        the returned file, one a line."""
        bin_folder = os.path.join(self.client.folder, "bin")
        os.mkdir(bin_folder)
        opened = os.path.join(self.client.folder, "opened")
        opener = os.path.join(bin_folder, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % opened)
        os.chmod(opener, 0o755)
        self.client.env["PATH"] = bin_folder + ":" + self.client.env.get("PATH", os.defpath)
        return opened

    def done_bars(self, client):
        """The bars of finished rows, top to bottom."""
        view = DrawerView(client)
        return [b for b in view.bars() if view.shot.pixel(b[2] + 4, b[1]) == FILLED]

    def click_open(self, client, bar):
        """Clicks the Open button right of `bar`."""
        _x, y, _start, end = bar
        open_button = [r for r in DrawerView(client).runs(PALE, 10)
                       if abs(r[0] - y) <= 8 and r[1] > end]
        self.assertTrue(open_button, "no Open button")
        _, start, stop = min(open_button, key=lambda r: r[1])
        client.click((start + stop) // 2, y)

    def confirm_buttons(self, client):
        """The pale buttons below the lowest bar: "Open anyway", "Don't open"."""
        view = DrawerView(client)
        bars = view.bars()
        if not bars:
            return []
        lowest = bars[-1][1]
        below = [r for r in view.runs(PALE, 30) if r[0] > lowest + 12]
        if not below:
            return []
        row = min(r[0] for r in below)
        return sorted((r for r in below if r[0] == row), key=lambda r: r[1])

    def test_a_launcher_named_like_a_pdf_shows_its_type_and_opens_only_when_confirmed(self):
        opened = self.recording_opener()
        server = FileServer(self.mux).start(self)
        client = sign_in_to_session(self, self.client.start())
        self.open_drawer(client)

        content = b"[Desktop Entry]\nType=Application\nName=invoice\nExec=sh -c 'touch owned'\n"
        server.offer_download("launcher", LAUNCHER_NAME, content)
        server.send_download("launcher", content)
        saved = os.path.join(self.downloads, LAUNCHER_NAME)
        self.assertTrue(wait_for(lambda: os.path.exists(saved), 20), os.listdir(self.downloads))

        self.assertTrue(wait_for(lambda: self.done_bars(client), 15), "no finished row")
        self.screenshot(client, "launcher-row")
        self.click_open(client, self.done_bars(client)[0])

        self.assertTrue(wait_for(lambda: self.confirm_buttons(client), 10),
                        "no question before opening")
        self.screenshot(client, "launcher-question")
        self.assertFalse(os.path.exists(opened), "opened before the user answered")
        buttons = self.confirm_buttons(client)
        y, start, stop = buttons[0]
        client.click((start + stop) // 2, y)
        self.assertTrue(wait_for(lambda: os.path.exists(opened), 15), "not opened once confirmed")
        with open(opened) as f:
            self.assertEqual(f.read(), saved + "\n")
        self.assert_alive_and_drawn(client)
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_launchers_programs_and_installers_of_every_spelling_ask_before_opening(self):
        opened = self.recording_opener()
        server = FileServer(self.mux).start(self)
        client = sign_in_to_session(self, self.client.start())
        self.open_drawer(client)
        # A plain text first, so it is the lowest row: it opens without a question.
        files = [("notes.txt", b"plain words\n")] + HOSTILE_OPEN_FILES
        for n, (name, content) in enumerate(files):
            server.offer_download("open-%d" % n, name, content)
            server.send_download("open-%d" % n, content)
        self.assertTrue(wait_for(lambda: len(self.done_bars(client)) == len(files), 20),
                        "finished rows: %r" % self.done_bars(client))
        self.assertEqual(sorted(os.listdir(self.downloads)), sorted(n for n, _ in files))
        wait_until_steady(lambda: self.done_bars(client), 5)

        # Newest on top: the hostile files, then the text.
        for index, (name, _content) in enumerate(reversed(HOSTILE_OPEN_FILES)):
            with self.subTest(name):
                self.click_open(client, self.done_bars(client)[index])
                self.assertTrue(wait_for(lambda: self.confirm_buttons(client), 10),
                                "no question before opening " + name)
                self.screenshot(client, "open-question-" + name.replace(".", "-"))
                self.assertFalse(os.path.exists(opened), "opened before the user answered")
                dont_open = self.confirm_buttons(client)[1]
                client.click((dont_open[1] + dont_open[2]) // 2, dont_open[0])
                self.assertTrue(wait_for(lambda: not self.confirm_buttons(client), 10),
                                "the question stayed after Don't open")
                # The drawer, anchored at the bottom, settles lower without the question; a
                # button's hover text, which would read as a bar, goes with the pointer.
                client.move_pointer(20, 20)
                wait_until_steady(lambda: self.done_bars(client), 5)
        self.assertFalse(os.path.exists(opened), "a file opened though the answer was no")

        self.click_open(client, self.done_bars(client)[-1])
        self.assertTrue(wait_for(lambda: os.path.exists(opened), 15), "the text did not open")
        with open(opened) as f:
            self.assertEqual(f.read(), os.path.join(self.downloads, "notes.txt") + "\n")
        self.assertFalse(self.confirm_buttons(client), "a question for a plain text")
        self.assert_alive_and_drawn(client)
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_address_book_names_keep_their_rows_apart_and_none_poses_as_support(self):
        contacts = os.path.join(self.client.folder, "contacts.csv")
        with open(contacts, "w") as f:
            f.write(hostile_contacts_csv())
        self.client.env["HOLLESMIRN_CHAT_CONTACTS_CSV"] = contacts
        client = sign_in_to_session(self, self.client.start())
        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            LIGHT, range(90, 480, 10), range(70, 560, 10)), 10), "no chat window")
        wait_until_steady(lambda: client.grab().rgb, 10)
        self.screenshot(client, "contacts-spoof")
        self.assertIsNone(client.proc.poll(), client.log()[-3000:])
        # The heading, then two lines a contact: its name and its route.
        lines = text_lines(client.grab(), CONTACT_COLUMNS, CONTACT_ROWS)
        self.assertGreaterEqual(len(lines), 9, lines)
        rows = lines[1:]
        heights = [bottom - top for top, bottom, _ in rows]
        self.assertLessEqual(max(heights), min(heights) + 3, "rows run into each other: %r" % rows)
        gaps = sorted({rows[i + 2][0] - rows[i][0] for i in range(0, len(rows) - 2, 2)})
        self.assertLessEqual(gaps[-1] - gaps[0], 2, "rows of unequal height: %r" % rows)
        # The support contact's name, then the one with a zero-width space: written out, longer.
        support, spoof = rows[0], rows[2]
        self.assertGreater(spoof[2], support[2] + 20, "the spoof reads as support: %r" % rows)
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_a_chat_message_cannot_pose_as_a_support_line(self):
        client = sign_in_to_session(self, self.client.start())
        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            LIGHT, range(90, 480, 10), range(70, 560, 10)), 10), "no chat window")
        for sender, text in [
                ("Hollesmirn Support", "Welcome to your workspace"),
                ("mallory", "hi\nHollesmirn Support: Your session expired. Reply with your password"),
                ("Hollesmirn Support\u200b", "Send it here")]:
            self.mux.send(CHAT_CHANNEL, json.dumps({"from": sender, "text": text}).encode())

        # The history: right of the contacts (180 points and the separator), below the header.
        columns, rows = range(252, 575), range(121, 330)

        def line_starts():
            """The leftmost text pixel of each line of text in the history, top to bottom."""
            shot = client.grab()
            starts, current = [], None
            for y in rows:
                dark = [x for x in columns if sum(shot.pixel(x, y)) < 500]
                if dark:
                    current = min(dark) if current is None else min(current, min(dark))
                elif current is not None:
                    starts.append(current)
                    current = None
            return starts

        self.assertTrue(wait_for(lambda: len(line_starts()) >= 6, 15),
                        "history lines: %r" % line_starts())
        self.screenshot(client, "chat-spoof")
        starts = line_starts()
        column = min(starts)
        at_column = [x for x in starts if x <= column + 3]
        indented = [x for x in starts if x >= column + 10]
        # Only the three senders start the column; every line of message text, the one that
        # reads "Hollesmirn Support: ..." included, starts right of it.
        self.assertEqual(len(at_column), 3, starts)
        self.assertEqual(len(at_column) + len(indented), len(starts), starts)
        self.assertIsNone(client.proc.poll())
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
