"""The client's own screens around and in a live session, as a user meets them: the V1
features window of a first start and its "Do not show this again", the update notice for a
newer recommended release, the diagnostics window with live counters, the zoom window's
display modes and zoom steps, and the "perf metrics" event every 10 seconds while the remote
desktop changes."""

import os
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest

from client_window import RETURNING_USER_SETTINGS, wait_for
from demo_workspace import DEMO_PASSWORD
from desktops import pointer_location, run_x, screen_size, x_env
from live_session import sign_in_to_session, start_live_session_pieces
from test_support import screenshot_path

LOCAL_SIZE = (1280, 1024)
BRAND = (15, 59, 42)
LIGHT = (251, 253, 251)
PALE = (238, 245, 241)
RELEASE = {"version": "1.1.0", "release_url": "https://releases.example.test/client/1.1.0/"}

# Window-relative points (points are pixels here). The V1 window opens at the same place on
# the sign-in window and in the session.
V1_CHECK_BOX = (26, 641)
V1_CLOSE = (220, 641)
V1_HEADING_ROWS = range(90, 106)
V1_HEADING_COLUMNS = range(14, 40)
OPEN_DOWNLOADS = (883, 18)
DISMISS = (982, 18)
NOTICE_ROWS = range(2, 34, 4)
# Rows of the diagnostics window: the identity block and the RFB counters.
DIAGNOSTICS_IDENTITY = (range(248, 420), range(120, 172))
DIAGNOSTICS_COUNTERS = (range(248, 420), range(372, 492))
# The zoom window in the top-right corner of the full-screen window.
ZOOM_ROW_Y = 30
ZOOM_BUTTONS = {"Sharp Text": 756, "Balanced": 833, "100% Pixel": 1113, "-": 1167,
                "percent": 1205, "+": 1246}
PROBE_POINT = (200, 200)

PERF_FIELDS = [
    "frames", "fps", "frame_age_us", "interval_us", "apply_us", "texture_upload_us",
    "writer_wait_us", "ui_cpu_us", "dropped_inputs", "rfb_inflight_cap", "rfb_in_flight",
    "session_drops", "vnc_in_bps", "vnc_out_bps", "audio_bps", "audio_frames", "audio_dropped",
    "file_up_bps", "file_down_bps", "file_upload_bytes", "file_download_bytes",
    "mux_local_to_mux_frames", "mux_to_local_frames",
]


def settings_text(suppress):
    return ('{\n  "downloads_dir": null,\n  "suppress_v1_features_on_startup": %s\n}'
            % ("true" if suppress else "false"))


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def zoom_after(steps):
    """The zoom factor after `steps` presses of "+" from 1.0, in 32-bit floats."""
    zoom = 1.0
    for _ in range(steps):
        zoom = min(float32(zoom * float32(1.25)), 4.0)
    return zoom


def pixel100_remote_point(local, zoom, size=LOCAL_SIZE):
    """Where a local point lands on a remote desktop of the viewer's size, drawn in
    "100% Pixel" at `zoom` and centred, without pan."""
    return tuple(int((p + s * (zoom - 1) / 2) / zoom) for p, s in zip(local, size))


def thumbnail_rgb(ppm_bytes, crop=None, size=(320, 256)):
    argv = ["convert", "ppm:-"]
    if crop:
        argv += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
    argv += ["-scale", "%dx%d!" % size, "-depth", "8", "rgb:-"]
    return subprocess.run(argv, input=ppm_bytes, check=True, capture_output=True,
                          timeout=60).stdout


def perf_lines(log):
    return [line for line in log.splitlines() if " perf metrics " in line + " "]


def perf_fields(line):
    """[(name, value)] of an event line, in order, after its message."""
    return re.findall(r"(\w+)=(\S+)", line.split("perf metrics", 1)[1])


def line_time(line):
    """Seconds since midnight of the line's UTC timestamp."""
    clock = line.split()[0].split("T")[1].rstrip("Z")
    hours, minutes, seconds = clock.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


class SessionScreensTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE, first_start=True, release=RELEASE)
        self.settings = os.path.join(self.client.config, "hollesmirn", "settings.json")
        self.opened = self.add_recording_opener()
        # A remote terminal that keeps printing, away from the middle of the desktop.
        ticker = subprocess.Popen(
            ["xterm", "-geometry", "30x4+0+0", "-e", "sh", "-c",
             "while :; do date +%s.%N; sleep 0.1; done"],
            env=x_env(self.remote.display), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, ticker)

    @staticmethod
    def end(proc):
        if proc.poll() is None:
            proc.terminate()
            proc.wait(5)

    def add_recording_opener(self):
        # No browser can run here: the opener records what it was asked to open.
        tools = tempfile.mkdtemp(prefix="hollesmirn-tools-")
        self.addCleanup(shutil.rmtree, tools, True)
        opened = os.path.join(tools, "opened")
        script = os.path.join(tools, "xdg-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$(dirname "$0")/opened"\n')
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
        self.client.env["PATH"] = tools + os.pathsep + os.environ.get("PATH", "")
        return opened

    def read_settings(self):
        with open(self.settings) as f:
            return f.read()

    @staticmethod
    def v1_window_shown(shot):
        return shot.has_colour(BRAND, V1_HEADING_ROWS, V1_HEADING_COLUMNS)

    def zoom_click(self, button):
        self.client.click(ZOOM_BUTTONS[button], ZOOM_ROW_Y)

    def assert_probe_lands_on(self, expected, what):
        self.client.move_pointer(*PROBE_POINT)
        self.assertTrue(wait_for(lambda: all(abs(a - b) <= 1 for a, b in zip(
            pointer_location(self.remote.display), expected)), 10),
            "%s: remote pointer at %s, expected %s" % (
                what, pointer_location(self.remote.display), expected))

    def test_screens_of_a_first_start_and_a_session(self):
        client = self.client.start()
        with self.subTest("V1 features window of a first start"):
            self.check_first_start_v1_window()
        sign_in_to_session(self, client)
        with self.subTest("update notice"):
            self.check_update_notice()
        with self.subTest("diagnostics"):
            self.check_diagnostics()
        with self.subTest("V1 features window in the session"):
            self.check_v1_window_in_session()
        with self.subTest("zoom window"):
            self.check_zoom_window()
        with self.subTest("perf metrics"):
            self.check_perf_metrics()
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertEqual(client.close(), 0, client.log())
        self.assertNotIn(DEMO_PASSWORD, client.log())

    def check_first_start_v1_window(self):
        client = self.client
        self.assertTrue(
            wait_for(lambda: client.grab().has_colour(BRAND, V1_HEADING_ROWS, V1_HEADING_COLUMNS), 10),
            "no V1 window at the first start")
        self.assertFalse(os.path.exists(self.settings))
        client.click(*V1_CHECK_BOX)
        client.click(*V1_CLOSE)
        self.assertTrue(wait_for(lambda: os.path.exists(self.settings), 5), "nothing saved")
        self.assertEqual(self.read_settings(), settings_text(True))
        # The file the other scenarios start from is this one.
        self.assertEqual(settings_text(True), RETURNING_USER_SETTINGS)
        self.assertEqual(os.listdir(os.path.dirname(self.settings)), ["settings.json"])
        self.assertFalse(client.grab_when(lambda shot: not self.v1_window_shown(shot))
                         .has_colour(BRAND, V1_HEADING_ROWS, V1_HEADING_COLUMNS),
                         "the V1 window stayed open")

    def check_update_notice(self):
        client = self.client
        width, height = LOCAL_SIZE
        # The notice takes the top of the window, so the remote desktop is that much lower.
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            PALE, NOTICE_ROWS, range(600, 1200, 10)), 15), "no update notice")
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display)[1] < height - 30, 15),
                        "remote desktop %s with the notice shown" % (
                            screen_size(self.remote.display),))
        client.screenshot(screenshot_path("session-update-notice.png"))

        client.click(*OPEN_DOWNLOADS)
        self.assertTrue(wait_for(lambda: os.path.exists(self.opened), 10),
                        "no browser opened: " + client.log()[-2000:])
        with open(self.opened) as f:
            self.assertEqual(f.read(), RELEASE["release_url"] + "\n")

        client.click(*DISMISS)
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display) == LOCAL_SIZE, 15),
                        "remote desktop %s after Dismiss" % (screen_size(self.remote.display),))
        # Gone for the rest of the session, whatever the user opens and closes.
        for key in ("p", "p", "z", "z"):
            client.hold_chord("ctrl+alt+shift", key)
        self.assertFalse(client.grab().has_colour(PALE, NOTICE_ROWS, range(0, width, 10)),
                         "the notice came back")
        self.assertEqual(screen_size(self.remote.display), LOCAL_SIZE)

    def check_diagnostics(self):
        client = self.client
        client.hold_chord("ctrl+alt+shift", "d")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(
            BRAND, range(88, 100), range(66, 200)), 10), "no diagnostics window")
        first = client.grab()

        def changed(area, later):
            columns, rows = area
            return [(x, y) for y in rows for x in columns
                    if first.pixel(x, y) != later.pixel(x, y)]

        # The counters move with the ticking remote terminal's updates.
        later = client.grab_when(lambda shot: changed(DIAGNOSTICS_COUNTERS, shot), 10)
        client.screenshot(screenshot_path("session-diagnostics.png"))

        self.assertEqual(changed(DIAGNOSTICS_IDENTITY, later), [], "the identity rows changed")
        self.assertTrue(changed(DIAGNOSTICS_COUNTERS, later), "the RFB counters stood still")
        client.hold_chord("ctrl+alt+shift", "d")
        self.assertTrue(wait_for(lambda: not client.grab().has_colour(
            BRAND, range(88, 100), range(66, 200)), 10), "the diagnostics window stayed")

    def check_v1_window_in_session(self):
        client = self.client
        saved = os.stat(self.settings).st_mtime_ns
        # Untick, then close with the shortcut: nothing is saved.
        client.hold_chord("ctrl+alt+shift", "v")
        wait_for(lambda: self.v1_window_shown(client.grab()), 10)
        client.click(*V1_CHECK_BOX)
        client.hold_chord("ctrl+alt+shift", "v")
        # Closed (a save would come with the closing frame).
        wait_for(lambda: not self.v1_window_shown(client.grab()), 10)
        self.assertEqual(os.stat(self.settings).st_mtime_ns, saved)
        self.assertEqual(self.read_settings(), settings_text(True))
        # Closed from the window itself, the unticked box is saved.
        client.hold_chord("ctrl+alt+shift", "v")
        wait_for(lambda: self.v1_window_shown(client.grab()), 10)
        client.click(*V1_CLOSE)
        self.assertTrue(wait_for(lambda: self.read_settings() == settings_text(False), 5),
                        self.read_settings())
        self.assertEqual(os.listdir(os.path.dirname(self.settings)), ["settings.json"])

    def check_zoom_window(self):
        client = self.client
        client.hold_chord("ctrl+alt+shift", "z")
        self.zoom_click("100% Pixel")
        self.assert_probe_lands_on(PROBE_POINT, "100% Pixel at 100%")
        presses = 0
        # 125 %, 156 %, then on to 400 %, where one more press stays.
        for wanted in (1, 2, 7, 8):
            while presses < wanted:
                self.zoom_click("+")
                presses += 1
            zoom = zoom_after(presses)
            self.assert_probe_lands_on(pixel100_remote_point(PROBE_POINT, zoom),
                                       "zoom %s after %d presses" % (zoom, presses))

        # At 400 % the local screen shows the middle quarter of the remote desktop, each
        # remote pixel as 4 x 4 (below the zoom window's corner).
        local = run_x(client.display, ["import", "-window", "root", "-depth", "8",
                                       "ppm:-"]).stdout
        remote = run_x(self.remote.display, ["import", "-window", "root", "-depth", "8",
                                             "ppm:-"]).stdout
        shown = thumbnail_rgb(local)
        middle = thumbnail_rgb(remote, crop=(320, 256, 480, 384))
        row = 320 * 3
        difference = max(abs(a - b) for a, b in zip(shown[32 * row:], middle[32 * row:]))
        client.screenshot(screenshot_path("session-zoom-400.png"))
        self.assertLessEqual(difference, 12, "the zoomed image is not the remote middle")

        self.zoom_click("-")
        self.assert_probe_lands_on(pixel100_remote_point(PROBE_POINT, float32(4.0 / 1.25)),
                                   "zoom 3.2 after -")
        self.zoom_click("percent")
        self.assert_probe_lands_on(PROBE_POINT, "after the percentage reset")

        # Zoom shows only in "100% Pixel"; choosing a mode starts it at 100 % again.
        self.zoom_click("Balanced")
        self.zoom_click("+")
        self.zoom_click("+")
        self.assert_probe_lands_on(PROBE_POINT, "Balanced with zoom")
        self.zoom_click("100% Pixel")
        self.assert_probe_lands_on(PROBE_POINT, "100% Pixel chosen again")
        client.hold_chord("ctrl+alt+shift", "z")

    def check_perf_metrics(self):
        client = self.client
        self.assertTrue(wait_for(lambda: len(perf_lines(client.log())) >= 2, 30),
                        "perf metrics: %s" % perf_lines(client.log()))
        first, second = perf_lines(client.log())[:2]
        for line in (first, second):
            self.assertIn(" INFO ", line)
            self.assertEqual([name for name, _ in perf_fields(line)], PERF_FIELDS, line)
        self.assertTrue(9.0 <= line_time(second) - line_time(first) < 12.0, (first, second))
        # The first report of the process has nothing to compare with; the next one has.
        values = dict(perf_fields(first))
        self.assertEqual((values["vnc_in_bps"], values["vnc_out_bps"]), ("0", "0"), first)
        values = dict(perf_fields(second))
        for name in ("frames", "mux_to_local_frames", "mux_local_to_mux_frames", "vnc_in_bps",
                     "vnc_out_bps"):
            self.assertGreater(int(values[name]), 0, "%s in %s" % (name, second))
        self.assertGreater(float(values["fps"]), 0.0, second)
        self.assertEqual(values["session_drops"], "0")
        self.assertEqual(values["audio_bps"], "0")


if __name__ == "__main__":
    unittest.main()
