"""Every sign-in shows the whole remote desktop. After the first session the remote desktop
keeps the local screen's size, so the second one starts at that size with nothing changing on
it: the window that grows from the sign-in window into full screen must still be drawn whole,
on X11 (GLX) and on Wayland (EGL). The local screen is compared with the remote one band by
band, so a part left black (or left as the sign-in window drew it) is named by its rows."""

import unittest

from client_window import WAYLAND, X11, sign_in, wait_for
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from desktops import largest_difference, screen_size, thumbnail
from live_session import SESSION_UP_LINE, start_resized_session, start_live_session_pieces
from test_support import BACK_TO_LOGIN_BUTTON, BRAND, CONNECT_BUTTON_EDGE, LIGHT, screenshot_path

LOCAL_SIZE = (1280, 1024)
# Screens compared as thumbnails of a quarter of their size, in bands of 16 thumbnail rows
# (64 screen rows).
THUMBNAIL = (320, 256)
BAND_ROWS = 16
# Scaling and the remote's colour depth differ by a few levels at most.
MOST_DIFFERENCE = 12
# Window-relative points of the compact window's signed-out screen and sign-in form.
SIGNED_OUT_ROWS = range(300, 420, 7)
SIGNED_OUT_COLUMNS = range(100, 420, 7)


def band_differences(local, remote):
    """The largest difference of each band of rows; the bottom right thumbnail pixel, where
    the pointer rests (a Wayland compositor draws it into the screen), is left out."""
    row = THUMBNAIL[0] * 3
    local, remote = local[:-3], remote[:-3]
    return [largest_difference(local[top * row:(top + BAND_ROWS) * row],
                               remote[top * row:(top + BAND_ROWS) * row])
            for top in range(0, THUMBNAIL[1], BAND_ROWS)]


class SignInTwicePictureTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE, desktop=self.DESKTOP)

    def differing_bands(self):
        differences = band_differences(thumbnail(self.local.display, THUMBNAIL),
                                       thumbnail(self.remote.display, THUMBNAIL))
        return {"rows %d-%d" % (i * BAND_ROWS * 4, (i + 1) * BAND_ROWS * 4 - 1): d
                for i, d in enumerate(differences) if d > MOST_DIFFERENCE}

    def assert_whole_picture(self, name):
        self.client.move_pointer(LOCAL_SIZE[0] - 1, LOCAL_SIZE[1] - 1)
        shown = wait_for(lambda: not self.differing_bands(), 15)
        self.client.screenshot(screenshot_path(name))
        self.assertTrue(shown, "bands that differ from the remote desktop: %s" % (
            self.differing_bands(),))

    def sign_out(self):
        client = self.client
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(wait_for(lambda: not client.full_screen() and client.grab().has_colour(
            LIGHT, SIGNED_OUT_ROWS, SIGNED_OUT_COLUMNS), 15), "no signed-out screen")
        client.click(*BACK_TO_LOGIN_BUTTON)
        self.assertTrue(wait_for(lambda: client.grab().pixel(*CONNECT_BUTTON_EDGE) == BRAND, 10),
                        "no sign-in form after the session")

    def test_second_sign_in_at_the_local_size_shows_the_whole_desktop(self):
        client = start_resized_session(self, self.client, LOCAL_SIZE)
        self.assert_whole_picture("sign-in-first-%s.png" % self.DESKTOP)

        self.sign_out()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        self.assertTrue(wait_for(lambda: client.log().count(SESSION_UP_LINE) == 2, 30),
                        client.log()[-3000:])
        self.assertTrue(wait_for(lambda: client.full_screen()
                                 and client.geometry() == (0, 0) + LOCAL_SIZE, 15),
                        "window at %s" % (client.geometry(),))
        # The remote desktop was not asked to change: nothing on it is drawn anew.
        self.assertEqual(screen_size(self.remote.display), LOCAL_SIZE)
        self.assert_whole_picture("sign-in-second-%s.png" % self.DESKTOP)
        self.assertEqual(screen_size(self.remote.display), LOCAL_SIZE)
        self.assertEqual(client.close(), 0, client.log())


class SignInTwicePictureOnWaylandTest(SignInTwicePictureTest):
    DESKTOP = WAYLAND


if __name__ == "__main__":
    unittest.main()
