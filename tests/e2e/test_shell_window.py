"""The main window under Xvfb and openbox: title, sizes, the sign-in screen, typing, and a
clean exit when the user closes it."""

import os
import subprocess
import tempfile
import unittest

from client_window import ClientWindow, DesktopWithWindowManager, folder_contents
from test_support import BRAND, CONNECT_BUTTON_EDGE, LIGHT, USERNAME_FIELD, screenshot_path

# Window-relative centres of the sign-in form's fields and button (points = pixels here).
SERVER_FIELD = (260, 301)


class ShellWindowTest(unittest.TestCase):
    def setUp(self):
        self.desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(self.desktop.__exit__)
        self.client = ClientWindow(self.desktop.display)
        self.addCleanup(self.client.stop)

    def test_sign_in_window_opens_takes_typing_and_exits_cleanly(self):
        settings_before = folder_contents(self.client.config)
        client = self.client.start()
        self.assertIn('"Hollesmirn Client"', client.property("_NET_WM_NAME"))
        _x, _y, width, height = client.geometry()
        self.assertEqual((width, height), (520, 700))
        self.assertIn("minimum size: 480 by 680", client.property("WM_NORMAL_HINTS"))
        self.assertIn("_NET_WM_ICON(CARDINAL) = ", client.property("_NET_WM_ICON"))

        shot = client.grab()
        self.assertEqual(shot.pixel(400, 18), BRAND, "top bar")
        self.assertEqual(shot.pixel(20, 300), LIGHT, "screen background")
        self.assertEqual(shot.pixel(*CONNECT_BUTTON_EDGE), BRAND, "Connect button")
        client.screenshot(screenshot_path("shell-sign-in.png"))

        # Typed text lands in the field that was clicked and shows there.
        empty_field = client.grab()
        client.click(*USERNAME_FIELD)
        client.type_text("ada lovelace")
        def changed_columns(typed):
            return [x for x in range(90, 200)
                    if empty_field.pixel(x, USERNAME_FIELD[1]) != typed.pixel(x, USERNAME_FIELD[1])]
        typed = client.grab_when(changed_columns)
        changed = changed_columns(typed)
        self.assertTrue(changed, "no typed text in the user name field")
        client.screenshot(screenshot_path("shell-typed.png"))

        self.assertEqual(client.close(), 0, client.log())
        self.assertEqual(os.listdir(client.workdir), [], "nothing written to the working folder")
        self.assertEqual(folder_contents(client.config), settings_before,
                         "the settings file is left as it was")
        self.assertEqual(os.listdir(client.home), [])
        self.assertNotIn("ada lovelace", client.log())


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_the_program_reports_the_error_and_exits_1(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        with tempfile.TemporaryDirectory() as folder:
            env.update({"HOME": folder, "XDG_CONFIG_HOME": folder})
            done = subprocess.run([os.environ["HOLLESMIRN_CLIENT"]], env=env, cwd=folder,
                                  capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertTrue(done.stderr.startswith(b"Error: "), done.stderr)
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
