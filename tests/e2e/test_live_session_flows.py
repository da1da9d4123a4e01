"""A live session as a user drives it: after sign-in the window goes full screen and shows the
real Xvnc desktop pixel for pixel, clicks, typing and the wheel reach the remote X server, and
the session ends either by the user's Ctrl+Alt+Shift+Q or by the workspace going away; on an
X11 desktop and on a Wayland one."""

import os
import unittest

from client_window import WAYLAND, X11, wait_for, warnings_and_errors
from desktops import pointer_location, run_x
from live_session import (assert_local_screen_shows, read_text, remote_view_beside,
                          start_live_session_pieces, start_remote_terminal,
                          start_resized_session, watch_remote_events)

LOCAL_SIZE = (1280, 1024)
# Asio's resolver keeps one worker thread for the life of the program once the first address
# was looked up: the only thread a session may leave behind.
RESOLVER_THREAD = 1
LIGHT = (251, 253, 251)
DROP_LINE = "RFB shovel exited unexpectedly"


class LiveSessionTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE, desktop=self.DESKTOP)

    def start_session(self):
        return start_resized_session(self, self.client, LOCAL_SIZE)

    def assert_signed_out(self):
        """The signed-out screen in the compact window, the multiplexer saw the close, and every
        thread the session started has ended."""
        self.assertTrue(wait_for(lambda: self.client.grab().has_colour(
            LIGHT, range(300, 420, 7), range(100, 420, 7)), 10),
            "no signed-out screen: " + self.client.log()[-3000:])
        self.assertTrue(self.mux.wait_for(lambda: self.mux.connections and not any(
            c.alive for c in self.mux.connections), 10), "the session stayed connected")
        self.assertTrue(wait_for(lambda: not self.client.full_screen(), 10),
                        "still full screen after the session")
        limit = self.threads_before_session + RESOLVER_THREAD
        self.assertTrue(wait_for(lambda: self.client.thread_count() <= limit, 10),
                        "%d threads after the session, %d before" % (
                            self.client.thread_count(), self.threads_before_session))

    def test_full_screen_session_takes_input_and_user_signs_out(self):
        client = self.start_session()
        self.assertTrue(wait_for(client.full_screen, 10), "the session is not full screen")
        self.assertEqual(client.geometry(), (0, 0) + LOCAL_SIZE)

        # After the resize the desktop is drawn 1:1: the local screen shows the remote one.
        remote_view = remote_view_beside(self, client, LOCAL_SIZE)
        self.assertGreater(max(remote_view) - min(remote_view), 100, "remote picture missing")
        assert_local_screen_shows(self, remote_view)

        # Typed text reaches a remote terminal under the pointer (no remote window manager,
        # so keyboard focus follows the pointer).
        typed = os.path.join(self.client.folder, "typed.txt")
        start_remote_terminal(self, typed)
        client.move_pointer(60, 40)
        client.type_text("quokka")
        client.tap_keys("Return")
        self.assertTrue(wait_for(lambda: read_text(typed) == "quokka\n", 10), read_text(typed))

        # A click and the wheel over the bare root window land on the same remote pixel.
        buttons = watch_remote_events(self, "button")
        client.move_pointer(900, 700)
        run_x(self.local.display, ["xdotool", "click", "1"])
        self.assertTrue(wait_for(lambda: pointer_location(self.remote.display) == (900, 700)
                                 and "ButtonRelease" in buttons(), 10),
                        "remote pointer at %s; events %s" % (
                            pointer_location(self.remote.display), buttons()))
        self.assertIn("(900,700)", buttons().replace(" ", ""))
        run_x(self.local.display, ["xdotool", "click", "4", "click", "5"])
        self.assertTrue(wait_for(lambda: "button 4," in buttons() and "button 5," in buttons(),
                                 10), buttons())

        # The user's own sign-out is not a drop, and nothing of it is a warning.
        client.hold_chord("ctrl+alt+shift", "q")
        self.assert_signed_out()
        self.assertNotIn(DROP_LINE, client.log())
        self.assertEqual(client.close(), 0, client.log())
        self.assertNotIn("quokka", client.log(), "typed text is never logged")
        self.assertEqual(warnings_and_errors(client.log()), [])

    def test_workspace_going_away_is_counted_as_a_drop(self):
        client = self.start_session()
        self.remote.stop()
        self.assertTrue(wait_for(lambda: DROP_LINE in client.log(), 15), client.log())
        drop = next(line for line in client.log().splitlines() if DROP_LINE in line)
        self.assertIn("session_drops=1", drop)
        self.assert_signed_out()
        self.assertEqual(client.close(), 0, client.log())


class LiveSessionOnWaylandTest(LiveSessionTest):
    DESKTOP = WAYLAND


if __name__ == "__main__":
    unittest.main()
