"""Where the window goes around a session. A session window the user takes out of full screen
through the window manager (`wmctrl -b remove,fullscreen`, as a window-manager key does)
becomes a window over most of the screen, centred, and the remote desktop takes its size; the
session's bars (the zoom bar at the top right, the transfer drawer at the bottom right) lie
inside it, and stay inside when the user makes the window small. When the
session ends, the signed-out window comes back where the sign-in window
was."""

import unittest

from client_window import wait_for
from desktops import run_x, screen_size
from file_server import FileServer
from live_session import sign_in_to_session, start_live_session_pieces
from test_support import screenshot_path

LOCAL_SIZE = (1280, 1024)
# Four fifths of the screen each way, in even numbers.
WINDOWED_SIZE = (1024, 818)
# A small window the user makes (the sign-in window's minimum; a session's has none).
SMALL = (480, 680)
# The border of the session's floating bars.
AMBER = (183, 131, 47)


def amber_points(shot):
    """(x, y) of every amber pixel of a screen grab."""
    rgb = bytes(shot.rgb)
    needle = bytes(AMBER)
    points = []
    at = rgb.find(needle)
    while at >= 0:
        if at % 3 == 0:
            pixel = at // 3
            points.append((pixel % shot.width, pixel // shot.width))
        at = rgb.find(needle, at + 1)
    return points


class SessionWindowPlacesTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        # A workspace with a file channel, so that the transfer drawer shows.
        self.mux.abilities.update({"file_upload", "file_download"})
        self.server = FileServer(self.mux).start(self)

    def leave_full_screen(self, client):
        run_x(self.local.display, ["wmctrl", "-i", "-r", client.window, "-b",
                                   "remove,fullscreen"])

    def assert_bars_inside(self, client, name):
        """Both bars are drawn at the window's right edge, one at its top and one at its
        bottom, and within the window: nothing amber outside it."""
        def bars_inside():
            x, y, width, height = client.geometry()
            points = amber_points(client.grab())
            inside = [(px - x, py - y) for px, py in points
                      if x <= px < x + width and y <= py < y + height]
            near_right = [p for p in inside if p[0] >= width - 40]
            return (len(inside) == len(points)
                    and any(p[1] < height // 3 for p in near_right)
                    and any(p[1] > 2 * height // 3 for p in near_right))
        shown = wait_for(bars_inside, 15)
        client.screenshot(screenshot_path(name))
        self.assertTrue(shown, "the zoom bar and the drawer are not both inside the window")

    def test_leaving_full_screen_gives_a_centred_window_and_the_bars_fit(self):
        client = self.client.start()
        sign_in_place = client.outer_position()
        sign_in_to_session(self, client)
        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and screen_size(self.remote.display) == LOCAL_SIZE, 20),
                        "no full-screen session at the local size")
        client.hold_chord("ctrl+alt+shift", "z")
        client.hold_chord("ctrl+alt+shift", "f")

        self.leave_full_screen(client)
        self.assertTrue(wait_for(lambda: not client.full_screen()
                                 and client.geometry()[2:] == WINDOWED_SIZE, 15),
                        "window at %s, full screen %s" % (client.geometry(), client.full_screen()))
        x, y, width, height = client.geometry()
        # Centred on the screen, the frame's title bar (above) and border taken into account.
        self.assertLessEqual(abs(x + width / 2 - LOCAL_SIZE[0] / 2), 4, client.geometry())
        self.assertLessEqual(abs(y + height / 2 - LOCAL_SIZE[1] / 2), 16, client.geometry())
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display) == WINDOWED_SIZE, 15),
                        "remote desktop at %s" % (screen_size(self.remote.display),))

        self.assert_bars_inside(client, "session-left-full-screen.png")

        # Made small, the bars still keep inside it.
        run_x(self.local.display, ["xdotool", "windowsize", client.window, *map(str, SMALL)])
        self.assertTrue(wait_for(lambda: client.geometry()[2:] == SMALL, 10),
                        client.geometry())
        self.assert_bars_inside(client, "session-smallest-window.png")

        # The end of the session: the compact window where the sign-in window was.
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(wait_for(lambda: client.geometry()[2:] == (520, 700)
                                 and client.outer_position() == sign_in_place, 15),
                        "signed-out window at %s, outer %s; the sign-in window was at %s" % (
                            client.geometry(), client.outer_position(), sign_in_place))
        self.assertEqual(client.close(), 0, client.log())


if __name__ == "__main__":
    unittest.main()
