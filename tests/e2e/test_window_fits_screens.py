"""The window on every screen a user has, through the real window and a real Xvnc workspace.

- A full-screen round trip through the window manager (`wmctrl -b remove,fullscreen`, then
  `add,fullscreen`), then signing out, gives the windowed sign-in screen drawn where it is
  seen: "Back to login" and the form answer clicks where they show, and the user signs in
  again.
- A screen under 680 points tall: on a 1024 x 600 X11 screen and on Weston at scale 2 on
  1920 x 1080 (960 x 540 points) the sign-in window fits the screen with Connect in view, and
  the full-screen session window is the screen, whose size the remote desktop takes, drawn from
  the screen's top row with the pointer mapped onto the same pixel.
- A desktop announcing 200 % on X11 (Xft.dpi 192) gets the window and its form at twice the
  size, and a remote desktop of the screen's pixels.
"""

import unittest

from client_window import WAYLAND, X11, sign_in, wait_for
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from desktops import pointer_location, run_x, screen_size
from live_session import (SESSION_UP_LINE, assert_local_screen_shows, remote_view_beside,
                          sign_in_to_session, start_live_session_pieces)
from test_support import (BACK_TO_LOGIN_BUTTON, BACK_TO_LOGIN_EDGE, BRAND, CONNECT_BUTTON_EDGE,
                          LIGHT, screenshot_path)

# The Connect button's width in points, and how much narrower its fill is (inside its border).
CONNECT_WIDTH = 360
CONNECT_BORDER = 6
# A row of the compact window's Connect button above its label.
CONNECT_ROW = 520


def brand_runs(shot, y, width):
    """(first, last) x of each run of the brand colour on row y of a window `width` wide."""
    runs = []
    start = None
    for x in range(width + 1):
        inside = x < width and shot.pixel(x, y) == BRAND
        if inside and start is None:
            start = x
        if not inside and start is not None:
            runs.append((start, x - 1))
            start = None
    return runs


def connect_button(client):
    """The window-relative centre of the Connect button as drawn now (a brand-filled run as
    wide as the button, below the top bar), or None."""
    shot = client.grab()
    _x, _y, width, height = client.geometry()
    wide = CONNECT_WIDTH * client.scale
    rows = []
    for y in range(round(60 * client.scale), height):
        for first, last in brand_runs(shot, y, width):
            if abs(last - first + 1 - wide) <= CONNECT_BORDER * client.scale:
                rows.append((y, first, last))
    if not rows:
        return None
    # The button's middle row; its label is light text on the brand fill.
    y, first, last = rows[len(rows) // 2]
    return ((first + last) // 2, y)


class WindowManagerRoundTripTest(unittest.TestCase):
    LOCAL_SIZE = (1920, 1080)

    def setUp(self):
        start_live_session_pieces(self, self.LOCAL_SIZE)

    def set_full_screen(self, client, change):
        run_x(self.local.display, ["wmctrl", "-i", "-r", client.window, "-b",
                                   change + ",fullscreen"])

    def test_full_screen_round_trip_then_sign_out_gives_a_sign_in_window_that_works(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and screen_size(self.remote.display) == self.LOCAL_SIZE, 20),
                        "no full-screen session at the screen's size")

        self.set_full_screen(client, "remove")
        self.assertTrue(wait_for(lambda: not client.full_screen()
                                 and client.geometry()[2:] == (1536, 864), 15),
                        "windowed at %s" % (client.geometry(),))
        self.set_full_screen(client, "add")
        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and client.geometry() == (0, 0) + self.LOCAL_SIZE, 15),
                        "full screen again at %s" % (client.geometry(),))

        client.hold_chord("ctrl+alt+shift", "q")
        # Windowed at the compact size, and the signed-out screen drawn in it from its top-left
        # corner: the top bar above, the light screen under it, the button where it belongs.
        def signed_out():
            if client.full_screen() or client.geometry()[2:] != (520, 700):
                return False
            shot = client.grab()
            return (shot.pixel(400, 18) == BRAND and shot.pixel(*BACK_TO_LOGIN_EDGE) == BRAND
                    and shot.pixel(20, 650) == LIGHT)
        shown = wait_for(signed_out, 20)
        client.screenshot(screenshot_path("window-round-trip-signed-out.png"))
        self.assertTrue(shown, "signed-out window at %s, full screen %s"
                        % (client.geometry(), client.full_screen()))

        client.click(*BACK_TO_LOGIN_BUTTON)
        self.assertTrue(wait_for(lambda: client.grab().pixel(*CONNECT_BUTTON_EDGE) == BRAND, 10),
                        "no sign-in form where it shows")
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        self.assertTrue(wait_for(lambda: client.log().count(SESSION_UP_LINE) == 2, 30),
                        client.log()[-3000:])
        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and client.geometry() == (0, 0) + self.LOCAL_SIZE, 15),
                        "second session at %s" % (client.geometry(),))
        self.assertEqual(client.close(), 0, client.log())


class ShortScreenTest(unittest.TestCase):
    """A screen of LOCAL_SIZE device pixels at SCALE: shorter than the compact window."""
    DESKTOP = X11
    LOCAL_SIZE = (1024, 600)
    SCALE = 1
    # A point of the session where the remote pointer must land on the same pixel.
    POINTER = (700, 500)

    def setUp(self):
        start_live_session_pieces(self, self.LOCAL_SIZE, desktop=self.DESKTOP, scale=self.SCALE)

    def test_sign_in_window_and_session_fit_the_screen(self):
        client = self.client.start()
        name = "%s-%dx%d" % (self.DESKTOP, *self.LOCAL_SIZE)
        x, y, width, height = client.geometry()
        connect = connect_button(client)
        client.screenshot(screenshot_path("window-short-sign-in-%s.png" % name))
        self.assertGreaterEqual(y, 0, "window at %s" % (client.geometry(),))
        self.assertLessEqual(y + height, self.LOCAL_SIZE[1], "window at %s" % (client.geometry(),))
        if self.DESKTOP == X11:
            self.assertGreaterEqual(client.outer_position()[1], 0, "the title bar is off screen")
        self.assertIsNotNone(connect, "no Connect button in view")
        self.assertLess(connect[1] + 21 * client.scale, height, "Connect runs off the window")

        # The caret waits in the user name; the button is clicked where it is seen.
        client.type_text(DEMO_USER)
        client.keys("key", "Tab")
        client.type_text(DEMO_PASSWORD)
        client.click(*connect)
        self.assertTrue(wait_for(lambda: SESSION_UP_LINE in client.log(), 30),
                        client.log()[-3000:])

        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and client.geometry() == (0, 0) + self.LOCAL_SIZE, 20),
                        "session window at %s" % (client.geometry(),))
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display) == self.LOCAL_SIZE, 20),
                        "remote desktop at %s" % (screen_size(self.remote.display),))
        # Drawn 1:1 from the screen's top-left corner, the remote's top row at the top.
        assert_local_screen_shows(self, remote_view_beside(self, client, self.LOCAL_SIZE))
        client.screenshot(screenshot_path("window-short-session-%s.png" % name))
        client.move_pointer(*self.POINTER)
        self.assertTrue(wait_for(lambda: pointer_location(self.remote.display) == self.POINTER,
                                 10), "local %s, remote pointer at %s"
                        % (self.POINTER, pointer_location(self.remote.display)))
        self.assertEqual(client.close(), 0, client.log())


class ShortScreenOnScaledWaylandTest(ShortScreenTest):
    DESKTOP = WAYLAND
    LOCAL_SIZE = (1920, 1080)
    SCALE = 2
    # Weston hands the pointer over in points: an even pixel is one it can reach.
    POINTER = (1200, 900)


class AnnouncedScaleOnX11Test(unittest.TestCase):
    LOCAL_SIZE = (2560, 1600)

    def setUp(self):
        start_live_session_pieces(self, self.LOCAL_SIZE, scale=2)

    def test_xft_dpi_192_draws_the_window_at_twice_the_size(self):
        client = self.client.start()
        client.screenshot(screenshot_path("window-xft-dpi-192-sign-in.png"))
        self.assertEqual(client.geometry()[2:], (1040, 1400))
        shot = client.grab()
        runs = brand_runs(shot, CONNECT_ROW * 2, 1040)
        self.assertEqual(len(runs), 1, runs)
        first, last = runs[0]
        self.assertLessEqual(abs(last - first + 1 - 2 * CONNECT_WIDTH), 2 * CONNECT_BORDER, runs)
        self.assertEqual(shot.pixel(*client.at(*CONNECT_BUTTON_EDGE)), BRAND)

        # Clicked at twice the points, the fields and Connect take them.
        sign_in_to_session(self, client)
        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and screen_size(self.remote.display) == self.LOCAL_SIZE, 20),
                        "remote desktop at %s" % (screen_size(self.remote.display),))
        point = (1001, 777)
        client.move_pointer(*point)
        self.assertTrue(wait_for(lambda: pointer_location(self.remote.display) == point, 10),
                        "local %s, remote pointer at %s"
                        % (point, pointer_location(self.remote.display)))
        self.assertEqual(client.close(), 0, client.log())


if __name__ == "__main__":
    unittest.main()
