"""The demo workspace end to end, as a newcomer meets it through scripts/demo: the demo user
signs in and, in one session, finds a terminal and an editor on the real Xvnc desktop, copies
and pastes both ways, receives the offered download, prints the workspace's job on the demo's
own printer, hears its chime on the local sound server, chats with support and uploads a
file the workspace checks and keeps. When the workspace goes away the client shows the
signed-out screen."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from client_window import ClientWindow, DesktopWithWindowManager, X11Desktop, sign_in, wait_for
from demo_workspace import DEMO_PRINTER, DOWNLOAD_NAME, DOWNLOAD_TEXT
from desktops import run_x
from live_session import SESSION_UP_LINE, read_text
from printing_session import dialog_buttons
from pulse_server import PrivatePulseAudio
from test_support import screenshot_path

LIGHT = (251, 253, 251)
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
LEVELS = re.compile(r"audio playback pcm levels.*frames=(\d+).*nonzero_frames=(\d+)")
# The chat window at its first place on a 1280 x 1024 desktop (window-relative points).
CHAT_COMPOSER = (413, 366)
CHAT_HISTORY = (range(256, 570), range(106, 330))
CHAT_BODY = (range(70, 560, 10), range(90, 480, 10))
EVERY_SCRIPT = "Grüße €, Ελληνικά, 日本語"


def text_pixels(shot, columns, rows):
    return sum(1 for y in rows for x in columns if sum(shot.pixel(x, y)) < 500)


class DemoWorkspaceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="demo-workspace-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.workspace_folder = os.path.join(self.folder, "workspace")
        self.workspace = None
        self.desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(self.desktop.__exit__)

    def start_workspace(self, env=None):
        """Starts scripts/demo's workspace with its own printer; returns the client, not yet
        started, with the environment the demo hands its client."""
        ready = os.path.join(self.folder, "broker_url")
        client_env_file = os.path.join(self.folder, "client_env")
        self.output = os.path.join(self.folder, "workspace.out")
        with open(self.output, "wb") as out:
            self.workspace = subprocess.Popen(
                [sys.executable, os.path.join(FIXTURES, "demo_workspace.py"), "--demo",
                 "--ready-file", ready, "--client-env-file", client_env_file,
                 "--folder", self.workspace_folder, "--printer", "private"],
                env=dict(os.environ, **(env or {})), stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT)
        self.addCleanup(self.end_workspace)
        self.assertTrue(wait_for(lambda: os.path.exists(ready), 120),
                        "workspace did not start: " + read_text(self.output))
        with open(ready) as f:
            client_env = {"HOLLESMIRN_BROKER_URL": f.read()}
        with open(client_env_file) as f:
            client_env.update(line.split("=", 1) for line in f.read().splitlines() if line)
        client_env.update(env or {})
        self.client = ClientWindow(self.desktop.display, env=client_env)
        self.addCleanup(self.client.stop)
        return self.client

    def end_workspace(self):
        if self.workspace is not None and self.workspace.poll() is None:
            self.workspace.terminate()
            self.workspace.wait(20)

    def workspace_log(self):
        return read_text(os.path.join(self.workspace_folder, "workspace.log"))

    def test_demo_user_signs_in_and_a_drop_signs_out(self):
        client = self.start_workspace().start()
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

    def test_each_feature_of_the_demo_once(self):
        pulse = PrivatePulseAudio().start()
        self.addCleanup(pulse.stop)
        client = self.start_workspace(pulse.client_env())
        intro = read_text(self.output)
        for line in ("Ctrl+Alt+Shift+P command palette", "Ctrl+Alt+Shift+Q disconnect",
                     "own printer " + DEMO_PRINTER, "Sound: a short chime"):
            self.assertIn(line, intro)
        remote = X11Desktop(re.search(r"Xvnc on display (:\d+)", intro).group(1))
        windows = run_x(remote.display, ["xwininfo", "-root", "-tree"]).stdout.decode()
        for title in ("Workspace terminal", "Workspace log", "notes.txt"):
            self.assertIn(title, windows)

        client.start()
        sign_in(client, "demo", "demo-password")
        self.assertTrue(wait_for(lambda: SESSION_UP_LINE in client.log()), client.log()[-3000:])

        # The download offered after sign-in lands in the downloads folder.
        saved = os.path.join(client.home, "Downloads", DOWNLOAD_NAME)
        self.assertTrue(wait_for(lambda: read_text(saved) == DOWNLOAD_TEXT.decode(), 30),
                        self.workspace_log())
        # The chime plays through paplay on the local sound server.
        self.assertTrue(wait_for(lambda: LEVELS.search(client.log()), 30), client.log()[-3000:])
        self.assertGreater(int(LEVELS.search(client.log()).group(2)), 0, "a silent chime")
        self.assertIn('application.name = "paplay"', pulse.pactl("list", "sink-inputs"))

        # The workspace's print job waits in the print dialog; Print writes it to a file.
        self.assertTrue(wait_for(lambda: dialog_buttons(client) is not None, 30),
                        "no print dialog\n" + self.workspace_log())
        client.screenshot(screenshot_path("demo-print-dialog.png"))
        client.click(*dialog_buttons(client).filled)
        printed = re.compile(r"the demo printer wrote (\S+)")
        self.assertTrue(wait_for(lambda: printed.search(self.workspace_log()), 30),
                        self.workspace_log())
        with open(printed.search(self.workspace_log()).group(1), "rb") as f:
            self.assertTrue(f.read().startswith(b"%PDF-"))
        self.assertTrue(wait_for(lambda: dialog_buttons(client) is None, 10))

        # Chat: support's greeting is in the history, and support answers what is sent.
        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(LIGHT, *CHAT_BODY), 10),
                        "no chat window")
        self.assertTrue(wait_for(lambda: text_pixels(client.grab(), *CHAT_HISTORY) > 0, 10),
                        "support's greeting is not shown")
        client.click(*CHAT_COMPOSER)
        client.type_text("hello support")
        client.tap_keys("ctrl+Return")
        self.assertTrue(wait_for(lambda: "chat message from the user to Hollesmirn Support"
                                 in self.workspace_log(), 15), self.workspace_log())
        client.screenshot(screenshot_path("demo-chat.png"))
        client.hold_chord("ctrl+alt+shift", "c")

        # The editor takes typed text; a copy there reaches the local clipboard, and a local
        # copy pastes into it. One chord an xdotool run: SDL on X11 loses a modifier's release
        # among key events of the same millisecond once they queue up, as one run of several
        # chords makes them.
        editor = self.editor_point(remote)
        client.click(*editor)
        client.tap_keys("ctrl+End")
        client.tap_keys("Return")
        client.type_text("typed in the demo")
        client.tap_keys("shift+Home")
        client.tap_keys("ctrl+c")
        self.assertTrue(wait_for(lambda: self.desktop.clipboard_text() == "typed in the demo",
                                 15), self.desktop.clipboard_text())
        client.tap_keys("End")
        client.tap_keys("Return")
        self.desktop.copy_text("pasted from the desktop")
        client.click(*editor)
        client.tap_keys("ctrl+v")
        notes = os.path.join(self.workspace_folder, "notes.txt")

        def saved_with_the_paste():
            # The editor fetches the pasted text from the clipboard's owner after the key:
            # saved again until the file holds it.
            client.tap_keys("ctrl+s")
            return wait_for(lambda: "typed in the demo\npasted from the desktop"
                            in read_text(notes), 2)
        wait_for(saved_with_the_paste, 15)
        self.assertTrue(wait_for(lambda: "typed in the demo\npasted from the desktop"
                                 in read_text(notes), 15), read_text(notes))

        # A file pasted into the session is uploaded, checked and kept by the workspace.
        upload = os.path.join(self.client.folder, "report for the demo.txt")
        with open(upload, "w") as f:
            f.write("uploaded content\n" * 1000)
        self.desktop.copy_text("copy\nfile://" + urllib.parse.quote(upload),
                               "x-special/gnome-copied-files")
        client.click(*editor)
        client.tap_keys("ctrl+v")
        kept = os.path.join(self.workspace_folder, "uploads", "report for the demo.txt")
        self.assertTrue(wait_for(lambda: "SHA-256 matches" in self.workspace_log(), 30),
                        self.workspace_log() + client.log()[-2000:])
        self.assertEqual(read_text(kept), "uploaded content\n" * 1000)
        client.screenshot(screenshot_path("demo-features.png"))

        self.assertEqual(client.close(), 0, client.log()[-3000:])
        for secret in ("demo-password", "hello support", "typed in the demo",
                       "pasted from the desktop"):
            self.assertNotIn(secret, client.log())

    def test_the_clipboard_carries_every_script_both_ways(self):
        """The RFB server's cut text is Latin-1: the text travels whole in the clipboard
        channel, and neither side's "?" copy replaces it."""
        client = self.start_workspace()
        remote = X11Desktop(re.search(r"Xvnc on display (:\d+)", read_text(self.output))
                            .group(1))
        client.start()
        sign_in(client, "demo", "demo-password")
        self.assertTrue(wait_for(lambda: SESSION_UP_LINE in client.log()), client.log()[-3000:])

        def stays(desktop, text):
            # The lossy copy would come within a round trip of the whole text.
            return wait_for(lambda: desktop.clipboard_text() == text, 15) and not wait_for(
                lambda: desktop.clipboard_text() != text, 2)

        # Local to the workspace, and pasted into its editor.
        self.desktop.copy_text(EVERY_SCRIPT)
        self.assertTrue(stays(remote, EVERY_SCRIPT),
                        "%r\n%s" % (remote.clipboard_text(), self.workspace_log()))
        editor = self.editor_point(remote)
        client.click(*editor)
        for chord in ("ctrl+End", "Return", "ctrl+v"):
            client.tap_keys(chord)
        notes = os.path.join(self.workspace_folder, "notes.txt")

        def saved_with_the_paste():
            client.tap_keys("ctrl+s")
            return wait_for(lambda: "\n" + EVERY_SCRIPT in read_text(notes), 2)
        self.assertTrue(wait_for(saved_with_the_paste, 15), read_text(notes))

        # The workspace to local: the pasted line copied in the editor.
        self.desktop.copy_text("something else")
        self.assertTrue(wait_for(lambda: remote.clipboard_text() == "something else", 15))
        client.click(*editor)
        for chord in ("ctrl+End", "shift+Home", "ctrl+c"):
            client.tap_keys(chord)
        self.assertTrue(stays(self.desktop, EVERY_SCRIPT),
                        "%r\n%s" % (self.desktop.clipboard_text(), self.workspace_log()))
        self.assertEqual(client.close(), 0, client.log()[-3000:])
        self.assertNotIn(EVERY_SCRIPT, client.log())

    @staticmethod
    def editor_point(remote):
        """The window point over the middle of the remote editor: the session shows the
        remote desktop 1:1 from the window's top-left corner."""
        geometry = run_x(remote.display, ["xdotool", "search", "--onlyvisible", "--class",
                                          "l3afpad", "getwindowgeometry", "--shell"]).stdout
        values = dict(line.split("=", 1) for line in geometry.decode().split() if "=" in line)
        x = int(values["X"]) + int(values["WIDTH"]) // 2
        y = int(values["Y"]) + int(values["HEIGHT"]) // 2
        return x, y


if __name__ == "__main__":
    unittest.main()
