"""End to end against real RFB servers (TigerVNC's Xvnc and x11vnc on Xvfb) through the
test multiplexer: the decoded framebuffer, pointer and key input, cut text both ways and
desktop resizes in both directions."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import desktops
import session_probe
import test_mux

WIDTH, HEIGHT = 640, 480
CAPS_LOCK = "0xffe5"


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


class DesktopCase:
    """Shared scenarios; subclasses start the server in setUp."""

    clipboard_selection = "clipboard"

    def let_the_server_send_selections(self):
        """Whatever the server needs before it sends selection changes to a new client."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="session-desktop-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.start_server()
        desktops.paint_root(self.display, WIDTH, HEIGHT)
        self.mux = test_mux.TestMux(rfb=("127.0.0.1", self.port)).start()
        self.addCleanup(self.mux.stop)

    def test_framebuffer_equals_the_screen_pixel_for_pixel(self):
        png = os.path.join(self.folder, "fb.png")
        result = session_probe.run_session(self.mux.port, "--updates", "1", "--png", png)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((result.report["width"], result.report["height"]), (WIDTH, HEIGHT))
        screen = desktops.grab_screen(self.display)
        decoded = desktops.load_image(png)
        self.assertEqual(decoded[:2], screen[:2])
        self.assertEqual(differing_pixels(decoded[2], screen[2]), 0)
        self.assertGreater(result.report["rfb_in_bytes"], 0)

    def test_pointer_event_moves_the_x_pointer(self):
        result = session_probe.run_session(self.mux.port, "--pointer", "123,45,0", "--seconds",
                                           "1.5")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(desktops.pointer_location(self.display), (123, 45))

    def test_input_sent_as_the_run_ends_still_reaches_the_server(self):
        """With --updates 1 the run is over as soon as the first update has come and the input
        is sent: the probe ends only once its input is written. A lost event showed in some
        runs only (more on a loaded machine), hence several."""
        for run in range(5):
            desktops.run_x(self.display, ["xdotool", "mousemove", "0", "0"])
            x, y = 100 + run, 200 + run
            result = session_probe.run_session(self.mux.port, "--pointer", "%d,%d,0" % (x, y),
                                               "--updates", "1")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(desktops.pointer_location(self.display), (x, y), "run %d" % run)

    def test_key_event_toggles_caps_lock(self):
        self.assertFalse(desktops.caps_lock_on(self.display))
        result = session_probe.run_session(self.mux.port, "--key", CAPS_LOCK, "--seconds", "1.5")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(desktops.caps_lock_on(self.display))

    def test_client_cut_text_reaches_the_server_clipboard(self):
        # Read while the client is connected: the server may drop the selection when the
        # client that set it leaves.
        session = session_probe.RunningSession(self.mux.port, "--cut-text", "h\u00e9llo \u20ac",
                                               "--seconds", "3")
        # STRING is Latin-1 (ICCCM), the one text target both servers offer; x11vnc answers
        # even a UTF8_STRING request with Latin-1 bytes.
        got = ""
        deadline = time.monotonic() + 2.5
        while time.monotonic() < deadline and got != "h\u00e9llo ?":
            time.sleep(0.2)
            got = desktops.run_x(self.display, ["xclip", "-o", "-selection",
                                                self.clipboard_selection, "-t", "STRING"],
                                 check=False).stdout.decode("latin-1")
        result = session.wait()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(got, "h\u00e9llo ?")

    def test_server_cut_text_reaches_the_client(self):
        session = session_probe.RunningSession(self.mux.port, "--seconds", "3")
        self.mux.wait_for(lambda: len(self.mux.rfb_from_client) > 60, timeout=10)
        time.sleep(0.5)
        self.let_the_server_send_selections()
        # STRING in Latin-1: the target both servers read (x11vnc asks for nothing else).
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", self.clipboard_selection,
                                  "-t", "STRING"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=desktops.x_env(self.display))
        owner.stdin.write("from server \u00e9".encode("latin-1"))
        owner.stdin.close()
        result = session.wait()
        owner.terminate()
        owner.wait()
        self.assertIn("from server \u00e9", result.report["server_cut_texts"])


class Xvnc(DesktopCase, unittest.TestCase):
    def start_server(self):
        self.server = desktops.Xvnc(WIDTH, HEIGHT).start()
        self.addCleanup(self.server.stop)
        self.display, self.port = self.server.display, self.server.port

    def test_set_desktop_size_resizes_the_server(self):
        result = session_probe.run_session(self.mux.port, "--desktop-size", "800x600",
                                           "--seconds", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(desktops.screen_size(self.display), (800, 600))
        self.assertEqual((result.report["fb_width"], result.report["fb_height"]), (800, 600))

    def test_a_server_side_resize_is_followed(self):
        session = session_probe.RunningSession(self.mux.port, "--seconds", "3")
        self.mux.wait_for(lambda: len(self.mux.rfb_from_client) > 60, timeout=10)
        time.sleep(0.3)
        desktops.run_x(self.display, ["xrandr", "-s", "800x600"])
        result = session.wait()
        self.assertEqual(desktops.screen_size(self.display), (800, 600))
        self.assertEqual((result.report["fb_width"], result.report["fb_height"]), (800, 600))
        # The resize is followed by a full request for the new size.
        self.assertIn(bytes([3, 0, 0, 0, 0, 0, 0x03, 0x20, 0x02, 0x58]),
                      bytes(self.mux.rfb_from_client))


class X11vnc(DesktopCase, unittest.TestCase):
    def start_server(self):
        self.xvfb = desktops.Xvfb(WIDTH, HEIGHT).start()
        self.addCleanup(self.xvfb.stop)
        self.server = desktops.X11vnc(self.xvfb.display).start()
        self.addCleanup(self.server.stop)
        self.display, self.port = self.xvfb.display, self.server.port

    def let_the_server_send_selections(self):
        # x11vnc holds selection changes back for 15 s after a client connects (a fixed
        # wait of its own) unless CUT_BUFFER0 changes first, which it forwards at once.
        desktops.run_x(self.display, ["xprop", "-root", "-format", "CUT_BUFFER0", "8s",
                                      "-set", "CUT_BUFFER0", "cut buffer"])


if __name__ == "__main__":
    unittest.main()
