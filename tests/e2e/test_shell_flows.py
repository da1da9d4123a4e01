"""Shell flows against the scriptable broker: quick key taps reach the form, a failing broker
ends on the signed-out screen whose "Back to login" brings back the default address, and the
connecting screen keeps its spinner turning (bench/idle_cpu.py measures what that costs).
Then a live session on the demo workspace: full screen while it runs, the compact window
after it."""

import json
import time
import unittest

from client_window import ClientWindow, DesktopWithWindowManager
from demo_workspace import DEMO_PASSWORD, DEMO_USER, DESKTOP_SIZE, DemoBroker, start_desktop
from test_broker import Reply, TestBroker, wait_until
from test_mux import TestMux
from test_support import (BACK_TO_LOGIN_BUTTON, BACK_TO_LOGIN_EDGE, BRAND, CONNECT_BUTTON,
                          CONNECT_BUTTON_EDGE, DANGER, LIGHT, PASSWORD, PASSWORD_FIELD,
                          USERNAME_FIELD, screenshot_path)

INK = (19, 33, 28)

# Window-relative points of the 520 x 700 compact window.
SERVER_FIELD = (260, 301)
OFF_EVERYTHING = (10, 680)
DISCONNECTED_ROWS = range(160, 190)
REASON_ROWS = range(194, 214)
SPINNER_ROWS = range(336, 376)
SPINNER_COLUMNS = range(240, 280)

LOGIN = "/v1/auth/login"


def wait_for_form(client):
    """The sign-in form, once it is shown (its Connect button drawn)."""
    return client.grab_when(lambda shot: shot.pixel(*CONNECT_BUTTON_EDGE) == BRAND)


def dark_columns(shot, rows):
    """Columns of the given rows that hold anything darker than the light background."""
    return [x for x in range(520) if any(sum(shot.pixel(x, y)) < 600 for y in rows)]


class ShellFlowsTest(unittest.TestCase):
    def setUp(self):
        self.broker = TestBroker().start()
        self.addCleanup(self.broker.stop)
        self.desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(self.desktop.__exit__)
        self.client = ClientWindow(self.desktop.display,
                                   env={"HOLLESMIRN_BROKER_URL": self.broker.url})
        self.addCleanup(self.client.stop)

    def requests_to(self, path):
        return [r for r in self.broker.requests if r.path == path]

    def wait_for_requests(self, path, count, timeout=15):
        self.assertTrue(wait_until(lambda: len(self.requests_to(path)) >= count, timeout),
                        f"{count} request(s) to {path}")

    def sign_in(self, client, username):
        client.click(*USERNAME_FIELD)
        client.type_text(username)
        client.click(*PASSWORD_FIELD)
        client.type_text(PASSWORD)
        client.click(*CONNECT_BUTTON)
        client.move_pointer(*OFF_EVERYTHING)

    def assert_login_sent(self, client, username, password):
        """Connect sends what the form holds; then the window closes cleanly."""
        client.click(*CONNECT_BUTTON)
        self.wait_for_requests(LOGIN, 1)
        body = json.loads(self.requests_to(LOGIN)[0].body)
        self.assertEqual(body.get("username"), username)
        self.assertEqual(body.get("password"), password)
        wait_for_form(client)
        self.assertEqual(client.close(), 0, client.log())

    def test_quick_taps_all_reach_the_form(self):
        self.broker.script(LOGIN, Reply(401, body=b'{"error":"invalid credentials"}'))
        client = self.client.start()
        client.click(*USERNAME_FIELD)
        # Each tap's press and release fall in one frame, the first Backspace with the
        # letters before it.
        client.tap_keys("a", "d", "a", "x", "y", "BackSpace")
        client.tap_keys("BackSpace")
        client.click(*PASSWORD_FIELD)
        client.tap_keys("p", "w", "space", "9")
        self.assert_login_sent(client, username="ada", password="pw 9")

    def test_a_burst_of_text_and_editing_keys_applies_in_order(self):
        self.broker.script(LOGIN, Reply(401, body=b'{"error":"invalid credentials"}'))
        client = self.client.start()
        client.click(*USERNAME_FIELD)
        # Text, an editing key and more text in one burst.
        client.tap_keys("a", "d", "x", "BackSpace", "a")
        client.click(*PASSWORD_FIELD)
        # Two different editing keys in one burst.
        client.tap_keys("x", "p", "w", "space", "9", "Home", "Delete")
        self.assert_login_sent(client, username="ada", password="pw 9")

    def test_broker_failure_signs_out_and_back_to_login_restores_the_default_address(self):
        self.broker.script("/failing" + LOGIN, Reply(500, body=b"database on fire"))
        self.broker.script(LOGIN, Reply(401, body=b'{"error":"invalid credentials"}'))
        client = self.client.start()
        client.click(*SERVER_FIELD)
        client.type_text("/failing")  # appended: the attempt goes to another base address
        self.sign_in(client, "ada")
        self.wait_for_requests("/failing" + LOGIN, 1)

        ended = client.grab_when(
            lambda shot: shot.has_colour(DANGER, DISCONNECTED_ROWS, range(180, 340)))
        client.screenshot(screenshot_path("flows-disconnected.png"))
        self.assertEqual(ended.pixel(*CONNECT_BUTTON_EDGE), LIGHT, "the form is gone")
        self.assertTrue(ended.has_colour(DANGER, DISCONNECTED_ROWS, range(180, 340)),
                        "the heading in the danger colour")
        # "login: broker rejected request: login http 500: database on fire" is a wide line.
        reason = dark_columns(ended, REASON_ROWS)
        self.assertTrue(reason and reason[0] < 100 and reason[-1] > 420, reason[:3])
        self.assertTrue(ended.has_colour(INK, REASON_ROWS, range(60, 460)), "reason in ink")
        self.assertEqual(ended.pixel(*BACK_TO_LOGIN_EDGE), BRAND, "the Back to login button")

        client.click(*BACK_TO_LOGIN_BUTTON)
        client.move_pointer(*OFF_EVERYTHING)
        form = wait_for_form(client)
        self.assertEqual(form.pixel(*CONNECT_BUTTON_EDGE), BRAND, "the sign-in form again")
        # The user name field starts empty, so only the new name is sent.
        self.sign_in(client, "grace")
        self.wait_for_requests(LOGIN, 1)
        again = self.requests_to(LOGIN)[0]
        self.assertEqual(json.loads(again.body).get("username"), "grace")
        self.assertEqual(again.header("Host"), [f"127.0.0.1:{self.broker.port}"])
        self.assertEqual(len(self.requests_to("/failing" + LOGIN)), 1)
        wait_for_form(client)
        self.assertEqual(client.close(), 0, client.log())

    def test_connecting_spinner_moves(self):
        self.broker.script(LOGIN, Reply(401, body=b'{"error":"invalid credentials"}', delay=8))
        client = self.client.start()
        self.sign_in(client, "ada")
        self.wait_for_requests(LOGIN, 1)
        client.grab_when(lambda shot: shot.pixel(*CONNECT_BUTTON_EDGE) == LIGHT)

        shots = []
        for _ in range(4):
            shots.append(client.grab())
            time.sleep(0.4)
        client.screenshot(screenshot_path("flows-connecting.png"))
        self.assertEqual(shots[0].pixel(*CONNECT_BUTTON_EDGE), LIGHT, "the connecting screen")
        dark = [{(x, y) for y in SPINNER_ROWS for x in SPINNER_COLUMNS
                 if sum(shot.pixel(x, y)) < 600} for shot in shots]
        self.assertTrue(any(a != b for a, b in zip(dark, dark[1:])),
                        "the spinner changed between the grabs")
        # Where the arc was is painted over again: no grab shows all the ring it swept.
        ring = set().union(*dark)
        self.assertTrue(all(ring - arc for arc in dark), "the spinner left a trail")
        self.assertEqual(client.grab().pixel(*CONNECT_BUTTON_EDGE), LIGHT, "still connecting")

        self.assertTrue(wait_until(
            lambda: client.grab().pixel(*CONNECT_BUTTON_EDGE) == BRAND, 15), "form is back")
        self.assertEqual(client.close(), 0, client.log())


class SessionArrangementTest(unittest.TestCase):
    SCREEN = (1280, 1024)

    def setUp(self):
        workspace = start_desktop()
        self.addCleanup(workspace.stop)
        mux = TestMux(rfb=("127.0.0.1", workspace.port), geometry=DESKTOP_SIZE).start()
        self.addCleanup(mux.stop)
        broker = DemoBroker(mux.port)
        broker.broker.start()
        self.addCleanup(broker.broker.stop)
        self.desktop = DesktopWithWindowManager(*self.SCREEN).__enter__()
        self.addCleanup(self.desktop.__exit__)
        self.client = ClientWindow(self.desktop.display,
                                   env={"HOLLESMIRN_BROKER_URL": broker.broker.url})
        self.addCleanup(self.client.stop)

    def is_full_screen(self):
        return "_NET_WM_STATE_FULLSCREEN" in self.client.property("_NET_WM_STATE")

    def test_this_screen_session_is_full_screen_and_the_end_brings_back_the_compact_window(self):
        client = self.client.start()
        self.assertFalse(self.is_full_screen())
        sign_in_place = client.outer_position()
        client.click(*USERNAME_FIELD)
        client.type_text(DEMO_USER)
        client.click(*PASSWORD_FIELD)
        client.type_text(DEMO_PASSWORD)
        client.click(*CONNECT_BUTTON)

        self.assertTrue(wait_until(self.is_full_screen, 30), client.log())
        self.assertTrue(wait_until(lambda: client.geometry() == (0, 0, *self.SCREEN), 5),
                        client.geometry())
        client.screenshot(screenshot_path("flows-session-full-screen.png"))

        # The user's own disconnect: the signed-out screen in the compact window again.
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(wait_until(lambda: not self.is_full_screen(), 10), client.log())
        self.assertTrue(wait_until(lambda: client.geometry()[2:] == (520, 700), 5),
                        client.geometry())
        self.assertEqual(client.outer_position(), sign_in_place, "where the sign-in window was")
        signed_out = client.grab_when(
            lambda shot: shot.has_colour(BRAND, DISCONNECTED_ROWS, range(180, 340)))
        client.screenshot(screenshot_path("flows-session-ended.png"))
        self.assertTrue(signed_out.has_colour(BRAND, DISCONNECTED_ROWS, range(180, 340)),
                        "the heading of a normal end")
        self.assertFalse(signed_out.has_colour(DANGER, DISCONNECTED_ROWS, range(180, 340)))
        self.assertEqual(client.close(), 0, client.log())
        self.assertNotIn(DEMO_PASSWORD, client.log())


if __name__ == "__main__":
    unittest.main()
