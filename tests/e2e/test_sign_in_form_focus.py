"""The sign-in form as a new user meets it in the real window: keys typed as soon as the
window is drawn land in the first field to fill (the user name, the server being filled in);
a refused password brings the form back in the same place, without a scroll bar, with the
caret in the emptied password field; and the V1 features window of a first start fits the
window it is in, and closed by its button or Esc gives the caret back to the form."""

import json
import unittest

from client_window import WAYLAND, X11, ClientWindow, desktop_of, wait_for
from test_broker import Reply, TestBroker
from test_support import (BRAND, CONNECT_BUTTON, CONNECT_BUTTON_EDGE, DANGER, LIGHT, PASSWORD,
                          V1_CLOSE_BUTTON, screenshot_path)

WIDTH, HEIGHT = 520, 700
# Below the top bar: the header, the server and the user name, which must not move or change.
FORM_ROWS = range(40, 372)
# The floating window's title bar.
PALE = (238, 245, 241)


def features_title_bar(shot):
    """(row, left x, right x) of the V1 features window's title bar, or None."""
    rows = [y for y in range(40, 140) if shot.pixel(WIDTH // 2, y) == PALE]
    if not rows:
        return None
    y = rows[0] + 4
    # Its edges: where the main window's background gives way to the window's frame.
    framed = [x for x in range(WIDTH) if shot.pixel(x, y) != LIGHT]
    return (y, framed[0], framed[-1]) if framed else None


def brand_span(shot, y):
    """(first, last) x of the brand colour on row y: the Connect button's edges there."""
    xs = [x for x in range(WIDTH) if shot.pixel(x, y) == BRAND]
    return (xs[0], xs[-1]) if xs else None


def rows_differing(a, b, rows):
    return [y for y in rows if any(a.pixel(x, y) != b.pixel(x, y) for x in range(WIDTH))]


def shows_error_line(shot):
    return (shot.pixel(*CONNECT_BUTTON_EDGE) == BRAND
            and shot.has_colour(DANGER, range(560, 600), range(60, 460)))


class SignInFormFocusTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        self.broker = TestBroker().start()
        self.addCleanup(self.broker.stop)
        self.broker.script("/v1/auth/login",
                           Reply(401, body=b'{"error":"invalid credentials"}', delay=0.5))
        self.desktop = desktop_of(self.DESKTOP).__enter__()
        self.addCleanup(self.desktop.__exit__)

    def start_client(self, first_start=False):
        client = ClientWindow(self.desktop, env={"HOLLESMIRN_BROKER_URL": self.broker.url},
                              first_start=first_start)
        self.addCleanup(client.stop)
        return client.start()

    def sent_logins(self, count):
        """The bodies of the first `count` sign-in requests, once the broker has them."""
        logins = lambda: [r for r in self.broker.requests if r.path == "/v1/auth/login"]
        self.assertTrue(wait_for(lambda: len(logins()) >= count, 20),
                        "%d sign-in requests, wanted %d" % (len(logins()), count))
        return [json.loads(r.body) for r in logins()[:count]]

    def test_typed_keys_fill_the_form_and_a_refusal_leaves_it_in_place(self):
        client = self.start_client()
        # No click: the caret waits in the user name, then Tab goes on to the password.
        client.type_text("ada")
        client.keys("key", "Tab")
        client.type_text(PASSWORD)
        client.move_pointer(10, HEIGHT - 10)
        before = client.grab()
        client.screenshot(screenshot_path("sign-in-focus-before-%s.png" % self.DESKTOP))
        client.click(*CONNECT_BUTTON)
        client.move_pointer(10, HEIGHT - 10)

        first = self.sent_logins(1)[0]
        self.assertEqual((first["username"], first["password"]), ("ada", PASSWORD))

        self.assertTrue(wait_for(lambda: shows_error_line(client.grab()), 20),
                        "the form did not come back with its error line")
        after = client.grab()
        client.screenshot(screenshot_path("sign-in-focus-refused-%s.png" % self.DESKTOP))
        self.assertEqual(brand_span(after, CONNECT_BUTTON[1]),
                         brand_span(before, CONNECT_BUTTON[1]), "the Connect button moved")
        self.assertEqual(rows_differing(before, after, FORM_ROWS), [],
                         "the header, server and user name moved or changed")
        self.assertFalse([(x, y) for y in range(40, HEIGHT) for x in range(WIDTH - 20, WIDTH)
                          if after.pixel(x, y) != LIGHT], "a scroll bar at the right edge")

        # Again no click: the caret is in the emptied password field.
        client.type_text("second-try")
        client.click(*CONNECT_BUTTON)
        second = self.sent_logins(2)[1]
        self.assertEqual((second["username"], second["password"]), ("ada", "second-try"))
        self.assertNotIn(PASSWORD, client.log())

    def settled_features_window(self, client):
        """(row, left x, right x) of the V1 features window's title bar once it is drawn and
        settled: the same place in two grabs in a row."""
        edges = []
        self.assertTrue(wait_for(lambda: edges.append(features_title_bar(client.grab())) or (
            edges[-1] is not None and edges[-2:] == [edges[-1]] * 2), 15),
            "no V1 features window: %s" % edges[-3:])
        return edges[-1]

    def fill_by_keys_and_send(self, client):
        client.type_text("ada")
        client.keys("key", "Tab")
        client.type_text(PASSWORD)
        client.keys("key", "Tab", "key", "Tab", "key", "Tab")  # Remember, Screen, Connect
        client.keys("key", "space")

    def test_first_start_features_window_fits_and_keys_still_reach_the_form(self):
        client = self.start_client(first_start=True)
        _row, left, right = self.settled_features_window(client)
        client.screenshot(screenshot_path("sign-in-focus-features-%s.png" % self.DESKTOP))
        self.assertGreater(left, 0, "the window runs past the left edge")
        self.assertLess(right, WIDTH - 1, "the window runs past the right edge")
        self.assertGreater(right - left, WIDTH * 0.9, "the window takes the room there is")

        # The window over the form does not take the keys: the form is filled and sent.
        self.fill_by_keys_and_send(client)
        first = self.sent_logins(1)[0]
        self.assertEqual((first["username"], first["password"]), ("ada", PASSWORD))

    def test_closing_the_features_window_gives_the_caret_back_to_the_form(self):
        closes = [("its Close button", lambda client: client.click(*V1_CLOSE_BUTTON)),
                  ("Esc", lambda client: client.keys("key", "Escape"))]
        for count, (how, close) in enumerate(closes, start=1):
            with self.subTest(how):
                client = self.start_client(first_start=True)
                self.settled_features_window(client)
                close(client)
                self.assertTrue(wait_for(lambda: features_title_bar(client.grab()) is None, 10),
                                "the V1 features window stayed open")
                # No click: the caret waits in the first empty field, the user name.
                self.fill_by_keys_and_send(client)
                sent = self.sent_logins(count)[count - 1]
                self.assertEqual((sent["username"], sent["password"]), ("ada", PASSWORD))
                client.stop()


class SignInFormFocusOnWaylandTest(SignInFormFocusTest):
    DESKTOP = WAYLAND


if __name__ == "__main__":
    unittest.main()
