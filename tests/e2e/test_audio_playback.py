"""The session's sound: audio frames the workspace sends on channel 8 of a live session are
played by the client through paplay on the local sound server, sample for sample, and frames
it cannot play are skipped without stopping the sound (half a sample included: it must not
shift what follows). After a stall the delay comes back to near the player's own."""

import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
import unittest

from audio_stream import (PLAYER_START_UP, frame_message, play_directly, stream_ticks,
                          tick_delays, tick_offset, tone_frame)
from client_window import wait_for
from desktops import screen_size
from live_session import sign_in_to_session, start_live_session_pieces
from pulse_server import PrivatePulseAudio
from test_support import screenshot_path

LOCAL_SIZE = (1280, 1024)
FRAMES = 100  # 20 ms each
# The notice of a missing player across the top of the window: its heading in the error colour.
DANGER = (161, 59, 42)
NOTICE_ROWS = range(2, 34, 2)
HEADING_COLUMNS = range(8, 200, 2)
DISMISS = (545, 18)
LEVELS = re.compile(r"audio playback pcm levels.*frames=(\d+).*peak=(\d+).*nonzero_frames=(\d+)")


class AudioPlaybackTest(unittest.TestCase):
    def setUp(self):
        self.pulse = PrivatePulseAudio().start()
        self.addCleanup(self.pulse.stop)
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.add("audio")
        self.client.env.update(self.pulse.client_env())

    def test_channel_8_frames_play_on_the_local_sound_server(self):
        client = self.client.start()
        sign_in_to_session(self, client)

        recording = os.path.join(self.client.folder, "heard.raw")
        recorder = self.pulse.start_recording(recording)
        self.addCleanup(recorder.wait, 10)
        self.addCleanup(recorder.terminate)
        for number in range(FRAMES):
            self.mux.send(8, frame_message(number, tone_frame(number)))
            if number == 50:
                # Not playable here: skipped, and the sound goes on.
                self.mux.send(8, frame_message(number, tone_frame(number), codec="opus"))
                self.mux.send(8, frame_message(number, tone_frame(number), rate=44100,
                                               channels=2))
                self.mux.send(8, frame_message(number, b"\x7f"))  # half a sample
            time.sleep(0.02)  # the workspace streams in real time
        self.assertTrue(wait_for(lambda: 'application.name = "paplay"' in self.pulse.pactl(
            "list", "sink-inputs"), 10), "no paplay stream on the sound server")
        self.assertTrue(wait_for(lambda: LEVELS.search(client.log()), 10), client.log()[-3000:])
        self.assertEqual(LEVELS.search(client.log()).groups(), ("100", "10000", "100"))
        time.sleep(0.5)  # the player's own buffer drains into the sink
        recorder.terminate()
        recorder.wait(10)

        with open(recording, "rb") as f:
            heard = f.read()
        found = sum(1 for n in range(FRAMES) if tone_frame(n) in heard)
        self.assertGreaterEqual(found, 60, "only %d of %d frames heard (%d bytes recorded)"
                                % (found, FRAMES, len(heard)))
        after_odd = sum(1 for n in range(51, FRAMES) if tone_frame(n) in heard)
        self.assertGreaterEqual(after_odd, 30, "the tone after the odd frame is not clean")
        self.assertNotIn("audio playback helper failed", client.log())
        self.assertNotIn("paplay unavailable", client.log())

    def test_after_a_stall_the_delay_returns_to_near_the_players_own(self):
        recording = os.path.join(self.client.folder, "ticks.raw")
        recorder = self.pulse.start_recording(recording)
        recording_start = time.monotonic()
        self.addCleanup(recorder.wait, 10)
        self.addCleanup(recorder.terminate)
        env = dict(os.environ, **self.pulse.client_env())
        alone = play_directly(env, 2.0)

        client = self.client.start()
        sign_in_to_session(self, client)
        time.sleep(PLAYER_START_UP)  # the client's player started with the session
        streamed = stream_ticks(lambda samples: self.mux.send(8, frame_message(0, samples)),
                                4.0, stall_at=1.0, stall_seconds=0.25)
        time.sleep(0.5)  # the player's own buffer drains into the sink
        recorder.terminate()
        recorder.wait(10)
        with open(recording, "rb") as f:
            heard = f.read()

        own = tick_delays(heard, recording_start, alone)
        delays = tick_delays(heard, recording_start, streamed)
        self.assertGreaterEqual(len(own), 5, "the player alone was not heard")
        # Ticks due from 1 s after the stall on.
        settled = [delays[n] for n, _ in streamed if tick_offset(n) >= 2.25 and n in delays]
        self.assertGreaterEqual(len(settled), 5, "ticks heard: %r" % sorted(delays))
        player_own = statistics.median(own.values())
        self.assertLess(max(settled) - player_own, 0.1,
                        "player alone %.3f s, after the stall %r" % (player_own, settled))
        self.assertNotIn("audio playback helper failed", client.log())

    def test_closing_the_window_does_not_wait_for_a_stalled_player(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        self.mux.send(8, frame_message(0, tone_frame(0)))
        self.assertTrue(wait_for(lambda: player_of(client.proc.pid), 10), client.log()[-3000:])
        player = player_of(client.proc.pid)
        os.kill(player, signal.SIGSTOP)
        self.addCleanup(resume_and_end, player)
        # Far more than the player's stdin pipe holds: the playback's write blocks.
        for number in range(1, 200):
            self.mux.send(8, frame_message(number, tone_frame(number)))
        time.sleep(1)
        started = time.monotonic()
        self.assertEqual(client.close(timeout=20), 0, client.log()[-3000:])
        self.assertLess(time.monotonic() - started, 10, "exit waited for the stalled player")


    def test_without_a_player_the_window_says_so_until_dismissed(self):
        # Neither paplay nor aplay can be found by the client.
        tools = tempfile.mkdtemp(prefix="hollesmirn-no-players-")
        self.addCleanup(shutil.rmtree, tools, True)
        self.client.env["PATH"] = tools
        client = self.client.start()
        sign_in_to_session(self, client)
        width, height = LOCAL_SIZE
        shot = client.grab_when(lambda shot: shot.has_colour(DANGER, NOTICE_ROWS, HEADING_COLUMNS))
        client.screenshot(screenshot_path("session-no-sound-notice.png"))
        self.assertTrue(shot.has_colour(DANGER, NOTICE_ROWS, HEADING_COLUMNS),
                        "no notice of the missing player: " + client.log()[-3000:])
        # The notice takes the top of the window, so the remote desktop is that much lower.
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display)[1] < height - 30, 15),
                        "remote desktop %s with the notice shown" % (
                            screen_size(self.remote.display),))
        # Frames arriving later tell nothing new.
        for number in range(10):
            self.mux.send(8, frame_message(number, tone_frame(number)))
        client.click(*DISMISS)
        self.assertTrue(wait_for(lambda: screen_size(self.remote.display) == LOCAL_SIZE, 15),
                        "remote desktop %s after Dismiss" % (screen_size(self.remote.display),))
        self.assertFalse(client.grab().has_colour(DANGER, NOTICE_ROWS, range(0, width, 4)),
                         "the notice stayed")
        self.assertEqual(client.log().count("audio playback unavailable"), 1, client.log())


def player_of(pid):
    """The pid of the client's paplay child, or None."""
    found = subprocess.run(["pgrep", "-P", str(pid), "-x", "paplay"], capture_output=True,
                           text=True).stdout.split()
    return int(found[0]) if found else None


def resume_and_end(pid):
    for sig in (signal.SIGCONT, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return


if __name__ == "__main__":
    unittest.main()
