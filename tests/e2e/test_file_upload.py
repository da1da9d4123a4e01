"""Uploads in a live session: files the user picks in the real zenity chooser (opened with the
upload shortcut) are offered and streamed on channel 4, and however many are picked at once,
no more than four transfers are live at a time; the ones beyond are refused."""

import json
import os
import time
import unittest

from client_window import wait_for
from live_session import (allow_uploads_from_chooser, pick_every_file_to_upload,
                          sign_in_to_session, start_live_session_pieces)

LOCAL_SIZE = (1280, 1024)
FILE_CHANNEL = 4
PICKED = 6
# Big enough that every upload is still being hashed or sent while the chooser's thread
# starts the next one.
FILE_BYTES = 8 * 1024 * 1024


def most_at_once(intervals):
    """The largest number of (start, end) intervals that overlap."""
    edges = sorted([(start, 1) for start, _ in intervals] + [(end, -1) for _, end in intervals])
    live = peak = 0
    for _, step in edges:
        live += step
        peak = max(peak, live)
    return peak


class FileUploadTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        allow_uploads_from_chooser(self)
        for n in range(PICKED):
            with open(os.path.join(self.client.workdir, "picked-%d.bin" % n), "wb") as f:
                f.write(os.urandom(FILE_BYTES))

    def messages(self):
        """(time, message) of every file-channel message the client sent."""
        with self.mux.lock:
            return [(t, json.loads(p)) for (t, c, p) in self.mux.frames if c == FILE_CHANNEL]

    def test_six_picked_files_give_at_most_four_live_uploads(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        pick_every_file_to_upload(self, client)

        def offers():
            return [m for _, m in self.messages() if m["kind"] == "offer-upload"]

        self.assertTrue(wait_for(lambda: len(offers()) >= 4, 30), client.log()[-3000:])
        offered = {m["transfer_id"] for m in offers()}

        def completed():
            return {m["transfer_id"] for _, m in self.messages() if m["kind"] == "complete"}

        self.assertTrue(wait_for(lambda: offered <= completed(), 120),
                        "%d of %d uploads completed" % (len(completed()), len(offered)))
        time.sleep(1)  # a fifth or sixth upload would have been offered by now
        spans = {}
        for at, message in self.messages():
            if message["kind"] in ("offer-upload", "complete"):
                spans.setdefault(message["transfer_id"], []).append(at)
        self.assertEqual(len(spans), 4, "the two files beyond four are refused")
        self.assertLessEqual(most_at_once([(s[0], s[-1]) for s in spans.values()]), 4)
        self.assertEqual(sorted(m["filename"] for m in offers()),
                         ["picked-%d.bin" % n for n in range(4)], "the first four picked")
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
