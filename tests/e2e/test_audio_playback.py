"""The session's sound: audio frames the workspace sends on channel 8 of a live session are
played by the client through paplay on the local sound server, sample for sample, and frames
it cannot play are skipped without stopping the sound."""

import json
import os
import re
import signal
import struct
import subprocess
import time
import unittest

from client_window import wait_for
from live_session import sign_in_to_session, start_live_session_pieces
from pulse_server import PrivatePulseAudio

LOCAL_SIZE = (1280, 1024)
FRAMES = 100  # 20 ms each
LEVELS = re.compile(r"audio playback pcm levels.*frames=(\d+).*peak=(\d+).*nonzero_frames=(\d+)")


def tone_frame(number):
    """20 ms of a sawtooth at 48000 Hz; every frame's bytes differ from every other's."""
    return b"".join(struct.pack("<h", ((number * 960 + i) * 37) % 20000 - 10000)
                    for i in range(960))


def frame_message(number, samples, codec="pcm_s16le", rate=48000, channels=1):
    return json.dumps({"seq": number, "codec": codec, "sample_rate": rate,
                       "channels": channels, "samples_per_channel": len(samples) // 2,
                       "payload_len": len(samples), "payload": list(samples)},
                      separators=(",", ":")).encode()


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
        self.assertNotIn("audio playback helper failed", client.log())
        self.assertNotIn("paplay unavailable", client.log())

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
