"""Long texts from a hostile workspace or broker through the real window (Xvfb + openbox,
signed in through the form): a refusal before the Welcome, a Welcome whose geometry is a long
string, an RFB server's refusal and a password-reset question's prompt, each of 20,000
characters and of 1 MiB, and a recommended version of 20,000 characters and of 12 MiB. The
program stays alive, draws its screen, shows the text cut to its bounded place and answers the
next click. A release address whose host a browser maps to this machine (spelt in full-width
or circled characters, with a soft hyphen, or a name a stock hosts file gives the machine) is
never handed to the opener: "Open downloads" opens the built-in downloads page instead."""

import json
import os
import unittest

from client_window import ClientWindow, DesktopWithWindowManager, wait_for, wait_until_steady
from demo_workspace import DEMO_PASSWORD, DEMO_USER, DemoBroker
from hostile_peers import (HOSTILE_MUX_TEXTS, HOSTILE_RELEASE_ADDRESSES, LONG_TEXT_SIZES, MIB,
                           long_text)
from live_session import (Cleanups, new_client_window, sign_in_to_session,
                          start_live_session_pieces)
from test_broker import Reply, TestBroker, wait_until
from test_mux import TestMux
from test_support import (BRAND, CONNECT_BUTTON, CONNECT_BUTTON_EDGE, DANGER, FORGOT_PASSWORD,
                          PASSWORD_FIELD, RESET_STEP_BUTTON, RESET_USERNAME_FIELD, USERNAME_FIELD,
                          screenshot_path)

PALE = (238, 245, 241)
COLUMN = range(60, 460)
# Window-relative places of the 520 x 700 compact window.
DISCONNECTED_ROWS = range(160, 190)
REASON_ROWS = range(194, 214)
BUTTON_EDGE_X = 190
BELOW_REASON = range(200, 700)
PROMPT_ROWS = range(280, 300)
# The update notice across the top of the full-screen session window.
NOTICE_ROWS = range(2, 34, 4)
LOCAL_SIZE = (1280, 1024)


def alive(client):
    return client.proc.poll() is None


def drawn(shot, rows, columns):
    """Whether anything but black is on the given rows and columns."""
    return any(shot.pixel(x, y) != (0, 0, 0) for y in rows for x in columns)


def inked(shot, rows, columns):
    """Whether text in ink (or its smoothed edges) is on the given rows and columns."""
    return any(sum(shot.pixel(x, y)) < 300 for y in rows for x in columns)


def brand_rows(shot, x, rows):
    return [y for y in rows if shot.pixel(x, y) == BRAND]


class HostileTextsOnTheSignedOutScreen(unittest.TestCase):
    """Each multiplexer case of the hostile-peer table's client tier, at each size."""

    def setUp(self):
        self.desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(self.desktop.__exit__)

    def play(self, mux_options):
        mux = TestMux(**mux_options).start()
        self.addCleanup(mux.stop)
        broker = DemoBroker(mux.port)
        broker.broker.start()
        self.addCleanup(broker.broker.stop)
        client = ClientWindow(self.desktop.display,
                              env={"HOLLESMIRN_BROKER_URL": broker.broker.url})
        self.addCleanup(client.stop)
        client.start()
        client.click(*USERNAME_FIELD)
        client.type_text(DEMO_USER)
        client.click(*PASSWORD_FIELD)
        client.type_text(DEMO_PASSWORD)
        client.click(*CONNECT_BUTTON)
        return client

    def test_each_text_ends_on_a_drawn_signed_out_screen_that_answers(self):
        for name, options in HOSTILE_MUX_TEXTS:
            for size in LONG_TEXT_SIZES:
                with self.subTest(name, size=size):
                    client = self.play(options(long_text(size)))
                    self.assertTrue(wait_for(lambda: alive(client) and client.grab().has_colour(
                        DANGER, DISCONNECTED_ROWS, range(180, 340)), 30),
                        "no signed-out screen: " + client.log()[-2000:])
                    # Frames go on drawing the text: the screen settles, and the program lives.
                    wait_until_steady(lambda: client.grab().rgb, 10)
                    self.assertTrue(alive(client), client.log()[-2000:])
                    shot = client.grab()
                    client.screenshot(screenshot_path("hostile-text-%s-%d.png" % (
                        name.split()[0].lower(), size)))
                    self.assertTrue(inked(shot, REASON_ROWS, COLUMN), "reason in ink")
                    # The reason is cut to a few lines: "Back to login" follows it on screen.
                    button = brand_rows(shot, BUTTON_EDGE_X, BELOW_REASON)
                    self.assertTrue(button, "no Back to login button below the reason")
                    client.click(260, (button[0] + button[-1]) // 2)
                    self.assertTrue(wait_for(lambda: client.grab().pixel(
                        *CONNECT_BUTTON_EDGE) == BRAND, 15), "the sign-in form did not return")
                    self.assertTrue(alive(client))
                    client.stop()


class HostileResetPrompt(unittest.TestCase):
    def test_a_long_prompt_is_drawn_and_the_window_answers(self):
        broker = TestBroker().start()
        self.addCleanup(broker.stop)
        desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(desktop.__exit__)
        for size in LONG_TEXT_SIZES:
            with self.subTest(size=size):
                broker.script("/v1/auth/password-reset/questions", Reply(200, body=json.dumps({
                    "challenge": "pc",
                    "questions": [{"id": "q1", "prompt": long_text(size)},
                                  {"id": "q2", "prompt": "First pet?"}]}).encode()))
                client = ClientWindow(desktop.display, env={"HOLLESMIRN_BROKER_URL": broker.url})
                self.addCleanup(client.stop)
                client.start()
                client.click(*FORGOT_PASSWORD)
                client.click(*RESET_USERNAME_FIELD)
                client.type_text("ada")
                client.click(*RESET_STEP_BUTTON)
                self.assertTrue(wait_until(lambda: any(
                    r.path == "/v1/auth/password-reset/questions" for r in broker.requests), 15))
                # The answer step: the step button moves below the questions.
                self.assertTrue(wait_for(lambda: alive(client) and client.grab().pixel(
                    100, RESET_STEP_BUTTON[1]) != BRAND, 15), client.log()[-2000:])
                wait_until_steady(lambda: client.grab().rgb, 10)
                self.assertTrue(alive(client), client.log()[-2000:])
                shot = client.grab()
                client.screenshot(screenshot_path("hostile-text-reset-prompt-%d.png" % size))
                self.assertTrue(inked(shot, PROMPT_ROWS, COLUMN), "prompt in ink")
                self.assertTrue(brand_rows(shot, 100, range(300, 700)), "no step button")
                broker.requests.clear()
                client.stop()


class HostileRecommendedVersion(unittest.TestCase):
    """A version of 20,000 characters, and one of 12 MiB whose every number the comparison
    reads; the release address names the local print server, which is never taken."""

    def test_a_huge_version_text_shows_a_short_notice_in_a_live_session(self):
        for label, version in (("20000", "9" + ".1" * 9_999), ("12MiB", "9" + ".1" * (6 * MIB))):
            with self.subTest(label):
                pieces = Cleanups()
                try:
                    self.version_in_a_session(pieces, label, version)
                finally:
                    pieces.run()

    def version_in_a_session(self, pieces, label, version):
        start_live_session_pieces(pieces, LOCAL_SIZE, release={
            "version": version, "release_url": "http://127.0.0.1:631/admin/"})
        client = sign_in_to_session(self, pieces.client.start())
        width = client.geometry()[2]
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            PALE, NOTICE_ROWS, range(0, width, 10)), 30), "no update notice")
        wait_until_steady(lambda: client.grab().rgb, 10)
        self.assertTrue(alive(client), client.log()[-2000:])
        shot = client.grab()
        client.screenshot(screenshot_path("hostile-text-recommended-version-%s.png" % label))
        self.assertTrue(inked(shot, range(4, 30), range(0, 600)), "notice text")
        self.assertTrue(drawn(shot, range(200, 800, 50), range(100, 1200, 50)), "desktop drawn")


class HostileReleaseAddress(unittest.TestCase):
    """One live session after another against the same workspace and broker, the broker naming
    another hostile release address each time."""

    BUILT_IN = "https://downloads.hollesmirn.test/app/downloads/current-version/"

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        # No browser runs here: the opener records each address it is handed.
        self.tools = os.path.join(self.client.folder, "tools")
        os.mkdir(self.tools)
        self.opened = os.path.join(self.tools, "opened")
        opener = os.path.join(self.tools, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened)
        os.chmod(opener, 0o755)

    def opened_addresses(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_open_downloads_never_opens_an_address_that_reaches_this_machine(self):
        for label, address in HOSTILE_RELEASE_ADDRESSES:
            with self.subTest(label):
                self.broker.release = {"version": "1.1.0", "release_url": address}
                client = new_client_window(self)
                client.env["PATH"] = self.tools + os.pathsep + os.environ.get("PATH", "")
                client.env["HOLLESMIRN_DOWNLOADS_URL"] = self.BUILT_IN
                try:
                    self.open_downloads(client)
                finally:
                    client.stop()

    def open_downloads(self, client):
        """Signs in, clicks "Open downloads" and checks what the opener was handed."""
        sign_in_to_session(self, client.start())
        width = client.geometry()[2]
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            PALE, NOTICE_ROWS, range(0, width, 10)), 30), "no update notice")
        wait_until_steady(lambda: client.grab().rgb, 10)
        # "Open downloads", the notice's one button filled in the brand colour.
        shot = client.grab()
        button = [x for x in range(0, width) if shot.pixel(x, 18) == BRAND]
        self.assertTrue(button, "no Open downloads button")
        before = len(self.opened_addresses())
        client.click((button[0] + button[-1]) // 2, 18)
        self.assertTrue(wait_for(lambda: len(self.opened_addresses()) > before, 15),
                        "nothing opened: " + client.log()[-2000:])
        self.assertEqual(self.opened_addresses()[before:], [self.BUILT_IN])
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
