"""The remote desktop follows the local screen. When the user changes the screen's resolution
during a session, the full-screen window takes the new size and the remote desktop is
resized to it; with two monitors and "All screens", one undecorated window lies over both and
the remote desktop gets one screen per monitor, side by side (on Wayland, full screen on one
output with one remote screen).

The local X server is an Xvnc here: its RandR changes the screen size and holds RandR
monitors, which Xvfb's cannot."""

import unittest

from client_window import WAYLAND, X11, sign_in, wait_for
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
    DESKTOP = X11
    # What "All screens" gives on the desktop: the remote screens, whether the window is full
    # screen (else one undecorated window over both monitors), and which remote pixel a
    # local one lands on.
    REMOTE_MONITORS = list(MONITORS)
    FULL_SCREEN = False
    # A point on the second monitor lands on its remote screen; one below that shorter
    # monitor is kept at its bottom row.
    POINTS = (((1500, 300), (1500, 300)), ((1500, 900), (1500, 767)), ((200, 900), (200, 900)))

    def setUp(self):
        local = Xvnc(*ALL_SCREENS_SIZE) if self.DESKTOP == X11 else None
        start_live_session_pieces(self, ALL_SCREENS_SIZE, local_server=local,
                                  desktop=self.DESKTOP)
        # Before the client starts: it reads the monitor layout once per process.
        set_monitors(self.local.display, MONITORS)
        self.assertEqual(listed_monitors(self.local.display), list(MONITORS))

    def test_all_screens_arrangement_and_its_remote_screens(self):
        client = self.client.start()
        sign_in_place = client.outer_position() if self.DESKTOP == X11 else None
        client.click(*SCREEN_CHOICE)
        client.click(*ALL_SCREENS_ENTRY)
        sign_in(client, DEMO_USER, DEMO_PASSWORD)

        self.assertTrue(wait_for(lambda: listed_monitors(self.remote.display)
                                 == self.REMOTE_MONITORS, 30),
                        "remote monitors %s: %s" % (listed_monitors(self.remote.display),
                                                    client.log()[-2000:]))
        self.assertEqual(screen_size(self.remote.display), ALL_SCREENS_SIZE)
        self.assertTrue(wait_for(lambda: client.geometry() == (0, 0) + ALL_SCREENS_SIZE, 10),
                        client.geometry())
        self.assertEqual(client.full_screen(), self.FULL_SCREEN)
        self.assertFalse(client.decorated(), "a frame around the window")

        for local_point, remote_point in self.POINTS:
            client.move_pointer(*local_point)
            self.assertTrue(wait_for(lambda: pointer_location(self.remote.display)
                                     == remote_point, 10),
                            "local %s reached remote %s" % (
                                local_point, pointer_location(self.remote.display)))

        # The compact window comes back framed (on X11 where the sign-in window was; a
        # Wayland compositor places windows itself).
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(wait_for(lambda: client.geometry()[2:] == (520, 700), 10),
                        "no compact window after the session: %s" % (client.geometry(),))
        self.assertTrue(wait_for(client.decorated, 10), "no frame around the compact window")
        if self.DESKTOP == X11:
            self.assertEqual(client.outer_position(), sign_in_place)
        self.assertEqual(client.close(), 0, client.log())


class AllScreensOnWaylandTest(AllScreensTest):
    """A Wayland window cannot be placed, so none can lie over two outputs: "All screens" is
    full screen on the window's own output, one remote screen of its size. The monitors are
    listed on the X display under Weston, handed to the client as Xwayland would be."""

    DESKTOP = WAYLAND
    REMOTE_MONITORS = [ALL_SCREENS_SIZE + (0, 0)]
    FULL_SCREEN = True
    POINTS = (((1500, 300), (1500, 300)), ((1500, 900), (1500, 900)), ((200, 900), (200, 900)))

    def setUp(self):
        super().setUp()
        self.client.env["DISPLAY"] = self.local.display


if __name__ == "__main__":
    unittest.main()
