"""A live session over a slow or broken link (a shaping relay between the client and its
multiplexer): keys typed during a large upload overtake the file data instead of queueing
behind it, and a workspace that stops answering is shown as such over the desktop, the
notice going once it answers again, without ending the session."""

import os
import re
import statistics
import time
import unittest

from client_window import wait_for
from file_server import FILE_CHANNEL, FILES_CHOOSER_TITLE, pick_in_chooser, set_up_zenity
from live_session import (read_text, start_live_session_pieces, start_remote_terminal,
                          start_resized_session)
from shaping_proxy import ShapingProxy

LOCAL_SIZE = (1280, 1024)
UP_RATE = 4_000_000  # bytes per second from the client to the multiplexer
# About 29 MB of chunk messages: several seconds on that link.
FILE_BYTES = 8 * 1024 * 1024
# Chunks sent before the keys: by then a send buffer left to grow holds megabytes.
CHUNKS_BEFORE_TYPING = 40
# File data that may pass the multiplexer between the last key and its arrival: a few frames
# in flight and the slack of a loaded machine, below the megabytes a full send buffer keeps
# ahead of a key.
MOST_FILE_BYTES_AHEAD_OF_KEYS = 3 * 1024 * 1024 // 2
NOTICE_COLOUR = (161, 59, 42)  # the notice's fill
# A file message's kind, read from its start: parsing megabytes of chunks on every poll would
# starve the relay and the multiplexer, which run in this process.
KIND = re.compile(rb'"kind"\s*:\s*"([a-z-]+)"')
DROP_LINE = "RFB shovel exited unexpectedly"


def rtt_lines(log):
    return [int(m) for m in re.findall(r"RTT rtt_us=(\d+)", log)]


class SlowLinkTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.proxy = ShapingProxy(("127.0.0.1", self.mux.port), up_rate=UP_RATE).start()
        self.addCleanup(self.proxy.stop)
        self.broker.mux_port = self.proxy.port  # the broker sends the client through the relay

    def file_messages(self):
        """(time, size, kind) of every file-channel message the multiplexer received."""
        with self.mux.lock:
            frames = [(t, p) for (t, c, p) in self.mux.frames if c == FILE_CHANNEL]
        return [(t, len(p), KIND.search(p[:64]).group(1).decode()) for t, p in frames]

    def notice_shown(self):
        return self.client.grab().has_colour(NOTICE_COLOUR, range(490, 535, 4),
                                             range(440, 840, 8))

    def test_keys_typed_during_a_shaped_upload_overtake_the_file(self):
        self.mux.abilities.add("file_upload")
        set_up_zenity(self.client)
        with open(os.path.join(self.client.workdir, "big.bin"), "wb") as f:
            f.write(os.urandom(FILE_BYTES))
        client = start_resized_session(self, self.client, LOCAL_SIZE)
        typed = os.path.join(self.client.folder, "typed.txt")
        start_remote_terminal(self, typed)
        pick_in_chooser(client, FILES_CHOOSER_TITLE,
                        lambda: client.hold_chord("ctrl+alt+shift", "u"), "ctrl+a", "Return")
        self.assertTrue(wait_for(lambda: sum(
            1 for _, _, kind in self.file_messages() if kind == "chunk") >= CHUNKS_BEFORE_TYPING,
            60),
            "the upload did not start: " + client.log()[-3000:])
        rtt_before = len(rtt_lines(client.log()))

        client.move_pointer(60, 40)
        client.type_text("wombat")
        client.tap_keys("Return")
        typed_at = time.monotonic()  # the last key is with the local X server
        deadline = typed_at + 60
        while read_text(typed) != "wombat\n" and time.monotonic() < deadline:
            time.sleep(0.02)
        arrived_at = time.monotonic()
        self.assertEqual(read_text(typed), "wombat\n")

        messages = self.file_messages()
        done_at = [t for t, _, kind in messages if kind == "complete"]
        self.assertFalse(done_at and done_at[0] < arrived_at,
                         "the keys waited for the whole upload")
        ahead = sum(size for t, size, _ in messages if typed_at <= t <= arrived_at)
        print("file bytes ahead of the keys: %d" % ahead)
        self.assertLess(ahead, MOST_FILE_BYTES_AHEAD_OF_KEYS,
                        "%d bytes of file data passed before the keys" % ahead)

        # The keep-alive goes on through the upload, and the upload still finishes.
        self.assertTrue(wait_for(lambda: any(
            kind == "complete" for _, _, kind in self.file_messages()), 60))
        during = rtt_lines(client.log())[rtt_before:]
        self.assertTrue(during, "no ping was answered during the upload")
        print("RTT during the upload: median %.0f ms of %d" % (
            statistics.median(during) / 1000, len(during)))
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_a_silent_workspace_is_shown_until_it_answers_again(self):
        client = start_resized_session(self, self.client, LOCAL_SIZE)
        self.assertFalse(self.notice_shown(), "notice over a live desktop")

        self.proxy.hold()  # the route is gone, without a FIN
        self.assertTrue(wait_for(self.notice_shown, 20), "no notice: " + client.log()[-3000:])
        # The core says so at its next keep-alive tick.
        self.assertTrue(wait_for(lambda: "workspace not responding" in client.log(), 10))

        self.proxy.release()
        self.assertTrue(wait_for(lambda: not self.notice_shown(), 10), "the notice stayed")
        self.assertTrue(wait_for(lambda: "workspace answering again" in client.log(), 10))
        self.assertNotIn(DROP_LINE, client.log(), "the session was ended for a silence")
        self.assertTrue(client.full_screen(), "the session screen is gone")
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
