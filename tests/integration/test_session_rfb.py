"""The RFB client through the probe against scripted (and hostile) RFB servers behind the
test multiplexer: the handshake bytes on the wire and a clean error for every bad server."""

import struct
import unittest
import zlib

import rfb_script
import session_probe
import test_mux


def run_script(script, *extra):
    with test_mux.TestMux(rfb_script=script) as mux:
        result = session_probe.run_session(mux.port, "--seconds", "3", *extra)
        sent = bytes(mux.rfb_from_client)
    return result, sent


class Handshake(unittest.TestCase):
    def test_client_bytes_are_exact_then_a_full_and_an_incremental_request(self):
        script = rfb_script.greeting(300, 200) + rfb_script.empty_update()
        result, sent = run_script(script)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = (rfb_script.CLIENT_HANDSHAKE + rfb_script.update_request(False, 300, 200)
                    + rfb_script.update_request(True, 300, 200))
        self.assertEqual(sent[:len(expected)], expected)
        self.assertEqual(sent[len(expected):len(expected) + 10],
                         rfb_script.update_request(True, 300, 200))
        self.assertIn("INFO hollesmirn_client_core::rfb_session: RFB bounded scheduler active "
                      "cap=2", result.stdout)

    def test_in_flight_cap_comes_from_the_environment(self):
        script = rfb_script.greeting(8, 8)
        with test_mux.TestMux(rfb_script=script) as mux:
            result = session_probe.run_session(mux.port, "--seconds", "1",
                                               env={"HOLLESMIRN_RFB_MAX_INFLIGHT": "100"})
            sent = bytes(mux.rfb_from_client)
        self.assertEqual(len(sent), len(rfb_script.CLIENT_HANDSHAKE) + 8 * 10)
        self.assertIn("cap=8", result.stdout)


class HostileServers(unittest.TestCase):
    def init_then(self, tail, width=64, height=32):
        return rfb_script.greeting(width, height) + tail

    def cases(self):
        name_cap = (b"RFB 003.008\n\x01\x01" + struct.pack(">I", 0) + struct.pack(">HH", 8, 8)
                    + bytes(16) + struct.pack(">I", 0xFFFFFFFF))
        reason = b"RFB 003.008\n\x00" + struct.pack(">I", 4) + b"full"
        refused = (b"RFB 003.008\n\x01\x01" + struct.pack(">I", 1) + struct.pack(">I", 6)
                   + b"denied")
        long_reason = b"RFB 003.008\n\x00" + struct.pack(">I", 20000) + b"r" * 20000
        return [
            ("banner", b"RFB 004.001\n", "RFB: protocol: unexpected banner: RFB 004.001\\n"),
            ("reason holding a NUL", b"RFB 003.008\n\x00" + struct.pack(">I", 8) + b"bad\x00news",
             "RFB: server reason: bad\\u{0}news"),
            ("no None", b"RFB 003.008\n\x01\x02",
             "RFB: protocol: server doesn't offer security type None \u2014 not supported in "
             "v0.1"),
            ("reason", reason, "RFB: server reason: full"),
            ("refused", refused, "RFB: server reason: denied"),
            ("long reason", long_reason, "RFB: server reason: " + "r" * 1024 + "\u2026"),
            ("huge desktop", rfb_script.greeting(65535, 65535),
             "RFB: protocol: framebuffer 65535x65535 exceeds the 67108864-pixel cap"),
            ("huge name", name_cap,
             "RFB: protocol: desktop name length 4294967295 exceeds 1 MiB cap"),
            ("cut short", b"RFB 003.008\n\x01", "RFB: I/O: unexpected end of file"),
        ]

    def test_handshake_failures_end_cleanly_with_their_text(self):
        for label, script, text in self.cases():
            with self.subTest(label):
                with test_mux.TestMux(rfb_script=script) as mux:
                    session = session_probe.RunningSession(mux.port, "--seconds", "3")
                    if label == "cut short":
                        mux.wait_for(lambda: mux.rfb_from_client)
                        mux.connections[-1].close()
                    result = session.wait()
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, text + "\n")

    def test_hostile_updates_end_the_pump_without_allocating(self):
        huge_raw = struct.pack(">BBH", 0, 0, 1) + rfb_script.rect_header(0, 0, 65535, 65535, 0)
        zrle = (struct.pack(">BBH", 0, 0, 1) + rfb_script.rect_header(0, 0, 8, 8, 16)
                + struct.pack(">I", 0xFFFFFFFF))
        cursor = struct.pack(">BBH", 0, 0, 1) + rfb_script.rect_header(0, 0, 65535, 65535, -239)
        cut = b"\x03\x00\x00\x00" + struct.pack(">I", 0xFFFFFFFF)
        resize = struct.pack(">BBH", 0, 0, 1) + rfb_script.rect_header(0, 0, 20000, 20000, -223)
        cases = [
            (huge_raw, "protocol: rectangle 65535x65535 at 0,0 outside 64x32 framebuffer"),
            (zrle, "protocol: ZRLE payload length 4294967295 exceeds 32 MiB cap"),
            (cursor, "protocol: cursor 65535x65535 of 17716207620 bytes exceeds 32 MiB cap"),
            (cut, "protocol: ServerCutText length 4294967295 exceeds 16 MiB cap"),
            (resize, "protocol: framebuffer 20000x20000 exceeds the 67108864-pixel cap"),
            (struct.pack(">BBH", 0, 0, 1) + rfb_script.rect_header(0, 0, 1, 1, 7),
             "unsupported encoding: 7"),
        ]
        for tail, error in cases:
            with self.subTest(error):
                result, _ = run_script(self.init_then(tail))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.report["core_ended"])
                exits = result.log_lines("RFB pump exited")
                self.assertEqual(len(exits), 1, result.stdout)
                self.assertIn('error="%s"' % error, exits[0])

    def test_a_large_cursor_keeps_the_session(self):
        """HiDPI servers send cursors over 256 px a side; they are skipped, and the updates
        around them still arrive."""
        cursor = rfb_script.rect_header(10, 10, 300, 300, -239) + bytes(300 * 300 * 4 + 38 * 300)
        pixel = rfb_script.rect_header(0, 0, 1, 1, 0) + bytes(4)
        script = self.init_then(struct.pack(">BBH", 0, 0, 2) + cursor + pixel
                                + rfb_script.empty_update())
        result, _ = run_script(script)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.log_lines("RFB pump exited"), [], result.stdout)
        self.assertFalse(result.report["core_ended"], result.stdout)
        self.assertEqual(result.report["frames"], 2, result.stdout)

    def test_a_few_hundred_bytes_cost_at_most_one_framebuffer(self):
        """Solid full-screen ZRLE rectangles are a few hundred bytes on the wire: a desktop at
        or over the area cap must not turn them into gigabytes held in memory."""
        def solid_update(width, height, rects):
            stream = zlib.compressobj(9)
            tiles = b"\x01\x10\x20\x30" * (((width + 63) // 64) * ((height + 63) // 64))
            out = struct.pack(">BBH", 0, 0, rects)
            for _ in range(rects):
                payload = stream.compress(tiles) + stream.flush(zlib.Z_SYNC_FLUSH)
                out += (rfb_script.rect_header(0, 0, width, height, 16)
                        + struct.pack(">I", len(payload)) + payload)
            return out

        def peak_rss_kib(script):
            with test_mux.TestMux(rfb_script=script) as mux:
                return session_probe.run_session_peak_rss(mux.port, "--seconds", "3")

        mib = 1024
        # What the probe itself takes (with a sanitizer's own memory, if it runs under one).
        _, base_kib = peak_rss_kib(self.init_then(solid_update(64, 32, 1)))
        cases = [
            # (label, width, height, rectangles, frames applied, pump error or None)
            ("over the cap", 16384, 16384, 2, None, None),
            ("one screen", 8192, 8192, 1, 1, None),
            ("two screens", 8192, 8192, 2, 0,
             "protocol: FramebufferUpdate of 536870912 pixel bytes exceeds cap 285212672"),
        ]
        for label, width, height, rects, frames, error in cases:
            with self.subTest(label):
                script = self.init_then(solid_update(width, height, rects), width, height)
                self.assertLess(len(script), 1024)
                result, peak_kib = peak_rss_kib(script)
                framebuffer_kib = 0
                if frames is None:
                    self.assertEqual(result.stderr, "RFB: protocol: framebuffer 16384x16384 "
                                     "exceeds the 67108864-pixel cap\n")
                else:
                    framebuffer_kib = width * height * 4 // 1024
                    self.assertEqual(result.report["frames"], frames, result.stdout)
                    exits = result.log_lines("RFB pump exited")
                    if error:
                        self.assertIn('error="%s"' % error, exits[0])
                # A sanitizer keeps an eighth of every allocation again as its shadow; a
                # second framebuffer still far exceeds the bound.
                self.assertLess(peak_kib - base_kib, framebuffer_kib * 9 // 8 + 64 * mib, label)


if __name__ == "__main__":
    unittest.main()
