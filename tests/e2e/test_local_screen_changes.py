"""The remote desktop follows the local screen. When the user changes the screen's resolution
during a session, the full-screen window takes the new size and the remote desktop is
resized to it; with two monitors and "All screens", one undecorated window lies over both and
the remote desktop gets one screen per monitor, side by side (on Wayland, full screen on one
output with one remote screen), each monitor showing its remote screen pixel for pixel.

The local X server is an Xvnc here: its RandR changes the screen size and holds RandR
monitors, which Xvfb's cannot."""

import unittest

from client_window import WAYLAND, X11, sign_in, wait_for
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from desktops import (Xvnc, grab_screen, listed_monitors, paint_root, pointer_location,
                      screen_size, set_monitors, set_screen_size)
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
# Where the pointer waits while pictures are compared, and the square around it left out (the
# remote pointer, and on Wayland the compositor's, are drawn there).
POINTER_PLACE = (8, 1000)
POINTER_BOX = 48


def differing_pixels(local, remote, monitors):
    """How many pixels of `local` (a grab of the screen, the window at its top-left) differ
    from `remote` (a grab of the remote desktop) on each monitor (width, height, x, y), which
    shows the same place of the remote desktop; and how many of the window's others are not
    black. The square around POINTER_PLACE is left out."""
    width, height, local_rgb = local
    remote_width, _remote_height, remote_rgb = remote
    px, py = POINTER_PLACE
    half = POINTER_BOX // 2

    def outside_pointer(y, x0, x1):
        """[x0, x1) of row y as spans outside the pointer's square."""
        if abs(y - py) > half:
            return [(x0, x1)]
        return [(a, b) for a, b in ((x0, min(x1, px - half)), (max(x0, px + half), x1)) if a < b]

    def differing(ours, theirs):
        if ours == theirs:
            return 0
        return sum(ours[i:i + 3] != theirs[i:i + 3] for i in range(0, len(ours), 3))

    wrong = [0] * len(monitors)
    not_black = 0
    for y in range(height):
        covered = sorted((mx, mx + mw, n) for n, (mw, mh, mx, my) in enumerate(monitors)
                         if my <= y < my + mh)
        beside, at = [], 0
        for x0, x1, n in covered:
            beside.append((at, x0))
            at = x1
            for a, b in outside_pointer(y, x0, x1):
                wrong[n] += differing(local_rgb[(y * width + a) * 3:(y * width + b) * 3],
                                      remote_rgb[(y * remote_width + a) * 3:
                                                 (y * remote_width + b) * 3])
        beside.append((at, width))
        for x0, x1 in beside:
            for a, b in outside_pointer(y, x0, x1) if x0 < x1 else []:
                not_black += differing(local_rgb[(y * width + a) * 3:(y * width + b) * 3],
                                       bytes(3 * (b - a)))
    return wrong, not_black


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

        # Each monitor shows its remote screen pixel for pixel, picture after picture; what
        # lies beside the monitors (below the shorter one) is black.
        client.move_pointer(*POINTER_PLACE)
        for seed in (7, 8):
            paint_root(self.remote.display, *ALL_SCREENS_SIZE, seed=seed)
            remote = grab_screen(self.remote.display)
            found = []
            self.assertTrue(wait_for(lambda: found.append(differing_pixels(
                grab_screen(self.local.display), remote, self.REMOTE_MONITORS)) or
                found[-1] == ([0] * len(self.REMOTE_MONITORS), 0), 20),
                "picture %d: pixels differing on each monitor, and not black beside them: %s"
                % (seed, found[-1:]))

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
