"""The remote desktop follows the local screen. When the user changes the screen's resolution
during a session, the full-screen window takes the new size and the remote desktop is
resized to it; with two monitors and "All screens", one undecorated window lies over both and
the remote desktop gets one screen per monitor, side by side.

The local X server is an Xvnc here: its RandR changes the screen size and holds RandR
monitors, which Xvfb's cannot."""

import unittest

from client_window import sign_in, wait_for
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from desktops import (Xvnc, listed_monitors, pointer_location, screen_size, set_monitors,
                      set_screen_size)
from live_session import start_live_session_pieces

START_SIZE = (1280, 1024)
# Resolutions the user picks in turn: smaller, then larger than at the start.
LATER_SIZES = ((1024, 768), (1600, 1200))
# (width, height, x, y) of two monitors of different sizes, side by side.
MONITORS = ((1280, 1024, 0, 0), (1024, 768, 1280, 0))
ALL_SCREENS_SIZE = (2304, 1024)
# Window-relative points of the sign-in form's screen choice and its "All screens" entry.
SCREEN_CHOICE = (260, 492)
ALL_SCREENS_ENTRY = (260, 536)


class ScreenResolutionTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, START_SIZE, local_server=Xvnc(*START_SIZE))

    def test_remote_desktop_follows_each_new_screen_resolution(self):
        client = self.client.start()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display) == START_SIZE, 30),
                        "remote desktop at %s: %s" % (screen_size(self.remote.display),
                                                      client.log()[-2000:]))

        for size in LATER_SIZES:
            set_screen_size(self.local.display, *size)
            self.assertTrue(wait_for(lambda: client.geometry() == (0, 0) + size, 10),
                            "window at %s on a %s screen" % (client.geometry(), size))
            self.assertTrue(wait_for(lambda: screen_size(self.remote.display) == size, 15),
                            "remote desktop at %s after the local screen became %s" % (
                                screen_size(self.remote.display), size))

        # Drawn 1:1 again at the new size: the far corner maps to the same remote pixel.
        width, height = LATER_SIZES[-1]
        client.move_pointer(width - 100, height - 100)
        self.assertTrue(wait_for(lambda: pointer_location(self.remote.display) == (
            width - 100, height - 100), 10),
            "remote pointer at %s" % (pointer_location(self.remote.display),))

        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(self.mux.wait_for(lambda: self.mux.connections and not any(
            c.alive for c in self.mux.connections), 10), "the session stayed connected")
        self.assertEqual(client.close(), 0, client.log())


class AllScreensTest(unittest.TestCase):
    def setUp(self):
        local = Xvnc(*ALL_SCREENS_SIZE)
        start_live_session_pieces(self, ALL_SCREENS_SIZE, local_server=local)
        # Before the client starts: it reads the monitor layout once per process.
        set_monitors(self.local.display, MONITORS)
        self.assertEqual(listed_monitors(self.local.display), list(MONITORS))

    def test_one_undecorated_window_over_both_monitors_and_one_remote_screen_each(self):
        client = self.client.start()
        client.click(*SCREEN_CHOICE)
        client.click(*ALL_SCREENS_ENTRY)
        sign_in(client, DEMO_USER, DEMO_PASSWORD)

        self.assertTrue(wait_for(lambda: listed_monitors(self.remote.display) == list(MONITORS),
                                 30),
                        "remote monitors %s: %s" % (listed_monitors(self.remote.display),
                                                    client.log()[-2000:]))
        self.assertEqual(screen_size(self.remote.display), ALL_SCREENS_SIZE)
        self.assertTrue(wait_for(lambda: client.geometry() == (0, 0) + ALL_SCREENS_SIZE, 10),
                        client.geometry())
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", client.property("_NET_WM_STATE"))
        self.assertIn("= 0, 0, 0, 0", client.property("_NET_FRAME_EXTENTS"),
                      "a window manager frame around it")

        # Each monitor shows its own share: a point on the second monitor lands on its
        # remote screen, and one below that shorter monitor is kept at its bottom row.
        for local_point, remote_point in (((1500, 300), (1500, 300)),
                                          ((1500, 900), (1500, 767)),
                                          ((200, 900), (200, 900))):
            client.move_pointer(*local_point)
            self.assertTrue(wait_for(lambda: pointer_location(self.remote.display)
                                     == remote_point, 10),
                            "local %s reached remote %s" % (
                                local_point, pointer_location(self.remote.display)))

        # The compact window comes back framed, with its frame's corner where it belongs.
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(wait_for(lambda: client.geometry()[2:] == (520, 700), 10),
                        "no compact window after the session: %s" % (client.geometry(),))
        self.assertNotIn("= 0, 0, 0, 0", client.property("_NET_FRAME_EXTENTS"))
        self.assertEqual(client.outer_position(), (80, 80))
        self.assertEqual(client.close(), 0, client.log())


if __name__ == "__main__":
    unittest.main()
