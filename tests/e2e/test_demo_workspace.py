"""The demo workspace end to end: the demo user signs in, the real Xvnc desktop shows in the
client window, and when the workspace goes away the client shows the signed-out screen."""

import os
import subprocess
import sys
import tempfile
import unittest

from client_window import ClientWindow, DesktopWithWindowManager, sign_in, wait_for

LIGHT = (251, 253, 251)
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


def screenshot_path(name):
    folder = os.environ.get("HOLLESMIRN_BINARY_DIR") or tempfile.gettempdir()
    return os.path.join(folder, "e2e-screenshots", name)


class DemoWorkspaceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="demo-workspace-")
        ready = os.path.join(self.folder, "broker_url")
        self.workspace = subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, "demo_workspace.py"), "--demo",
             "--ready-file", ready], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(self.end_workspace)
        self.assertTrue(wait_for(lambda: os.path.exists(ready), 60), "workspace did not start")
        with open(ready) as f:
            broker_url = f.read()
        self.desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(self.desktop.__exit__)
        self.client = ClientWindow(self.desktop.display,
                                   env={"HOLLESMIRN_BROKER_URL": broker_url})
        self.addCleanup(self.client.stop)

    def end_workspace(self):
        if self.workspace.poll() is None:
            self.workspace.terminate()
            self.workspace.wait(20)

    def test_demo_user_signs_in_and_a_drop_signs_out(self):
        client = self.client.start()
        sign_in(client, "demo", "demo-password")

        self.assertTrue(wait_for(lambda: "RFB bounded scheduler active" in client.log()),
                        client.log())
        # The remote picture replaces the light sign-in form.
        self.assertTrue(wait_for(lambda: not client.grab().has_colour(
            LIGHT, range(300, 420, 7), range(100, 420, 7)), 15), "no remote desktop shown")
        client.screenshot(screenshot_path("demo-session.png"))

        self.end_workspace()
        self.assertTrue(wait_for(lambda: "RFB shovel exited unexpectedly" in client.log(), 15),
                        client.log())
        self.assertIn("session_drops=1", client.log())
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            LIGHT, range(300, 420, 7), range(100, 420, 7)), 10), "no signed-out screen")
        client.screenshot(screenshot_path("demo-signed-out.png"))
        self.assertEqual(client.close(), 0, client.log())
        self.assertNotIn("demo-password", client.log(), "the password is never logged")


if __name__ == "__main__":
    unittest.main()
