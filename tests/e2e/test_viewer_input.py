"""The remote viewer against a real Xvnc desktop: the desktop is resized to the viewer area,
the local pointer moves the remote pointer onto the same pixel (on a 1920-wide screen too,
where a rounding slip once put some columns one pixel left), a quick click and typed text
reach the remote X server (seen by xev on the remote display)."""

import unittest

from client_window import wait_for
from desktops import pointer_location
from live_session import start_live_session_pieces, start_resized_session, watch_remote_events

LOCAL_SIZE = (1920, 1080)
# Columns of a 1920-wide row that a scale-then-truncate mapping put one pixel left, and the
# edges.
EXACT_COLUMNS = (0, 123, 245, 246, 247, 490, 965, 1010, 1919)


class ViewerInputTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)

    def test_pointer_click_and_typing_reach_the_remote_desktop(self):
        # The remote desktop follows the full-screen viewer area.
        client = start_resized_session(self, self.client, LOCAL_SIZE)
        remote_events = watch_remote_events(self, "keyboard", "button")

        # Drawn 1:1 now, so the remote pointer lands on the same pixel.
        for point in [(640, 500)] + [(x, 777) for x in EXACT_COLUMNS]:
            client.move_pointer(*point)
            self.assertTrue(wait_for(lambda: pointer_location(self.remote.display) == point, 10),
                            "local %s, remote pointer at %s"
                            % (point, pointer_location(self.remote.display)))

        # A click whose press and release fall in one frame, then typed text.
        client.click(700, 520)
        client.type_text("qz")
        self.assertTrue(wait_for(lambda: "ButtonRelease" in remote_events()
                                 and "keysym 0x7a, z" in remote_events(), 10), remote_events())
        events = remote_events()
        self.assertIn("ButtonPress", events)
        self.assertIn("keysym 0x71, q", events)
        self.assertNotIn("qz", client.log(), "typed text is never logged")
        self.assertEqual(client.close(), 0, client.log())


if __name__ == "__main__":
    unittest.main()
