"""The session core through the probe: keep-alive cadence and round-trip logging, the side
channels in both directions, back-pressure while audio drops, and how the core ends."""

import json
import re
import time
import unittest

import rfb_script
import session_probe
import test_mux

SCRIPT = rfb_script.greeting() + rfb_script.empty_update()


def pong(n):
    return json.dumps({"type": "pong", "n": n, "ts_us": 0}, separators=(",", ":")).encode()


class KeepAlive(unittest.TestCase):
    def test_pings_every_two_seconds_and_each_pong_logs_its_round_trip(self):
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            result = session_probe.run_session(mux.port, "--seconds", "5.2")
            pings = list(mux.pings)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([n for (_, n, _) in pings], [1, 2, 3])
        gaps = [b[0] - a[0] for a, b in zip(pings, pings[1:])]
        for gap in gaps:
            self.assertGreater(gap, 1.5)
            self.assertLess(gap, 2.5)
        self.assertTrue(all(ts > 1_600_000_000_000_000 for (_, _, ts) in pings))
        rtts = result.log_lines("RTT")
        self.assertEqual(len(rtts), 3, result.stdout)
        for line in rtts:
            self.assertIn("INFO hollesmirn_client_core: RTT", line)
            self.assertRegex(line, r"rtt_us=\d+$")

    def test_unknown_late_and_duplicate_pongs_log_nothing_and_server_pings_get_no_answer(self):
        with test_mux.TestMux(rfb_script=SCRIPT, answer_pings=False) as mux:
            session = session_probe.RunningSession(mux.port, "--seconds", "3")
            mux.wait_for(lambda: len(mux.pings) >= 1)
            mux.send(0, pong(99))
            mux.send(0, pong(1))
            mux.send(0, pong(1))
            mux.send(0, b'{"type":"ping","n":4,"ts_us":1}')
            mux.send(0, b'{"type":"disconnect","reason":"later"}')
            mux.send(0, b"not json")
            result = session.wait()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.log_lines("RTT")), 1, result.stdout)
        self.assertFalse(result.report["core_ended"])
        self.assertEqual(mux.frames, [])


class SideChannels(unittest.TestCase):
    def test_payloads_travel_both_ways_and_file_traffic_is_counted(self):
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            session = session_probe.RunningSession(mux.port, "--echo-side", "--seconds", "2")
            mux.wait_for(lambda: mux.rfb_from_client)
            for channel, payload in ((3, b"clip"), (4, b"file-bytes"), (9, b"hi"), (7, b"x"),
                                     (8, b"audio")):
                mux.send(channel, payload)
            mux.wait_for(lambda: len(mux.frames) >= 3)
            result = session.wait()
        self.assertEqual(sorted((c, p) for (_, c, p) in mux.frames),
                         [(3, b"clip"), (4, b"file-bytes"), (9, b"hi")])
        report = result.report
        self.assertEqual(report["file_down_bytes"], 16)
        self.assertEqual(report["file_down_frames"], 1)
        self.assertEqual(report["file_up_bytes"], 16)
        self.assertEqual(report["file_up_frames"], 1)
        # No audio queue: counted, then ignored.
        self.assertEqual((report["audio_frames"], report["audio_bytes"]), (1, 11))
        self.assertEqual(report["audio_dropped"], 0)

    def test_a_stalled_queue_holds_every_channel_back_while_audio_only_drops(self):
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            session = session_probe.RunningSession(mux.port, "--stalled-queues", "--seconds", "3")
            mux.wait_for(lambda: mux.rfb_from_client)
            for i in range(100):
                mux.send(8, b"0123456789")
            time.sleep(0.5)
            for i in range(40):
                mux.send(3, b"c%d" % i)
            for i in range(5):
                mux.send(8, b"late")
            result = session.wait()
        report = result.report
        self.assertEqual(report["audio_frames"], 100)
        self.assertEqual(report["audio_bytes"], 1600)
        self.assertEqual(report["audio_dropped"], 36)
        # The demultiplexer waits for room in the clipboard queue: later audio is not read.
        self.assertFalse(report["core_ended"])

    def test_large_audio_frames_into_a_stalled_queue_are_dropped_by_their_bytes(self):
        frame = bytes(16 * 1024 * 1024)  # the largest frame there is
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            # Long enough for 80 MiB to cross a loaded machine under the sanitizers.
            session = session_probe.RunningSession(mux.port, "--stalled-queues", "--seconds", "10")
            mux.wait_for(lambda: mux.rfb_from_client)
            for _ in range(5):
                mux.send(8, frame)
            result = session.wait()
        report = result.report
        self.assertEqual(report["audio_frames"], 5, result.stdout[-2000:])
        # An empty queue takes one frame of any size; nothing fits beside it.
        self.assertEqual(report["audio_dropped"], 4)


class Ending(unittest.TestCase):
    def test_server_close_ends_the_core_and_the_rfb_client(self):
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            session = session_probe.RunningSession(mux.port, "--seconds", "5")
            mux.wait_for(lambda: mux.rfb_from_client)
            time.sleep(0.2)
            mux.connections[-1].close()
            result = session.wait()
        self.assertTrue(result.report["core_ended"])
        self.assertEqual(len(result.log_lines("RFB pump exited")), 1, result.stdout)

    def test_a_session_ending_before_the_updates_asked_for_is_a_failure(self):
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            session = session_probe.RunningSession(mux.port, "--updates", "5", "--seconds", "20")
            mux.wait_for(lambda: mux.rfb_from_client)
            time.sleep(0.2)
            mux.connections[-1].close()
            result = session.wait()
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertRegex(result.stderr, r"^session ended after 1 of 5 updates\n$")
        self.assertTrue(result.report["core_ended"])
        # The report is the last line, after the pump's own last word.
        self.assertTrue(result.stdout.splitlines()[-1].startswith("{"), result.stdout)
        self.assertEqual(len(result.log_lines("RFB pump exited")), 1, result.stdout)

    def test_a_frame_over_the_size_limit_is_named_before_the_session_ends(self):
        with test_mux.TestMux(rfb_script=SCRIPT) as mux:
            session = session_probe.RunningSession(mux.port, "--seconds", "5")
            mux.wait_for(lambda: mux.rfb_from_client)
            mux.send_raw(bytes([1, 8, 0x01, 0x00, 0x00, 0x01]))  # 16 MiB + 1 on audio
            result = session.wait()
        self.assertTrue(result.report["core_ended"])
        lines = result.log_lines("multiplexer frame over the size limit; ending the session")
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertIn("WARN hollesmirn_client_core:", lines[0])
        self.assertIn("channel=8 length=16777217", lines[0])

    def test_a_pump_failure_ends_the_session_instead_of_freezing_it(self):
        script = SCRIPT + b"\x07"  # no such server message
        with test_mux.TestMux(rfb_script=script) as mux:
            result = session_probe.run_session(mux.port, "--seconds", "5")
            mux.wait_for(lambda: mux.closed.is_set(), timeout=3)
            self.assertTrue(mux.closed.is_set())
        self.assertTrue(result.report["core_ended"])
        exits = result.log_lines("RFB pump exited")
        self.assertEqual(len(exits), 1)
        self.assertIn('error="protocol: unknown server message type 7"', exits[0])


if __name__ == "__main__":
    unittest.main()
