"""A large upload through a bottleneck with a deep queue (the shaping relay reads the client's
bytes at the link's rate and lets megabytes wait in its receive buffer, as a home router
does), to a workspace that acknowledges every chunk: the client keeps that queue short, so
keys typed during the upload reach the remote desktop while the file is still going, and
the file arrives whole."""

import hashlib
import os
import statistics
import unittest

from client_window import wait_for
from file_server import FILES_CHOOSER_TITLE, FileServer, pick_in_chooser, set_up_zenity
from live_session import (read_text, start_live_session_pieces, start_remote_terminal,
                          start_resized_session)
from shaping_proxy import ShapingProxy

LOCAL_SIZE = (1280, 1024)
UP_RATE = 4_000_000  # bytes per second from the client to the multiplexer
# What the relay may hold: the kernel's buffer twice this, megabytes of chunks when filled.
DEEP_BUFFER = 2 * 1024 * 1024
# About 29 MB of chunk messages: several seconds on that link.
FILE_BYTES = 8 * 1024 * 1024
CHUNKS_BEFORE_TYPING = 20
# The relay's queue while the upload runs, at the median: a chunk on its way and a little
# more (a chunk is about 230 kB of JSON), far below the megabytes a filled buffer holds.
MOST_QUEUED_AT_MEDIAN = 1024 * 1024


class DeepBufferUploadTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.proxy = ShapingProxy(("127.0.0.1", self.mux.port), up_rate=UP_RATE,
                                  deep_buffer=DEEP_BUFFER).start()
        self.addCleanup(self.proxy.stop)
        self.broker.mux_port = self.proxy.port  # the broker sends the client through the relay
        self.server = FileServer(self.mux, keep_data=True).start(self)

    def upload(self, kind):
        """(time, message) of the upload's messages of that kind, as the workspace got them."""
        return [(at, message) for at, _, _, message in self.server.messages(kind)]

    def test_keys_typed_during_the_upload_arrive_before_it_ends_and_the_file_whole(self):
        self.mux.abilities.add("file_upload")
        set_up_zenity(self.client)
        content = os.urandom(FILE_BYTES)
        with open(os.path.join(self.client.workdir, "deep.bin"), "wb") as f:
            f.write(content)
        client = start_resized_session(self, self.client, LOCAL_SIZE)
        typed = os.path.join(self.client.folder, "typed.txt")
        start_remote_terminal(self, typed)
        pick_in_chooser(client, FILES_CHOOSER_TITLE,
                        lambda: client.hold_chord("ctrl+alt+shift", "u"), "ctrl+a", "Return")
        self.assertTrue(wait_for(lambda: len(self.upload("chunk")) >= CHUNKS_BEFORE_TYPING, 60),
                        "the upload did not start: " + client.log()[-3000:])

        client.move_pointer(60, 40)
        client.type_text("wombat")
        client.tap_keys("Return")
        self.assertTrue(wait_for(lambda: read_text(typed) == "wombat\n", 60),
                        "typed: %r" % read_text(typed))
        self.assertFalse(self.upload("complete"), "the keys waited for the whole upload")

        self.assertTrue(wait_for(lambda: self.upload("complete"), 120),
                        "the upload did not end: " + client.log()[-3000:])
        (_, offer), = self.upload("offer-upload")
        (ended_at, complete), = self.upload("complete")
        self.assertTrue(complete["success"], complete)
        received = bytes(self.server.received[offer["transfer_id"]])
        self.assertEqual((offer["size"], len(received)), (FILE_BYTES, FILE_BYTES))
        digest = hashlib.sha256(content).hexdigest()
        self.assertEqual((offer["sha256"], hashlib.sha256(received).hexdigest()),
                         (digest, digest))

        started_at = self.upload("chunk")[0][0]
        with self.proxy.lock:
            queued = [n for at, n in self.proxy.queued if started_at <= at <= ended_at]
        print("queued at the relay during the upload: median %d, max %d bytes (%d samples)" % (
            statistics.median(queued), max(queued), len(queued)))
        self.assertLess(statistics.median(queued), MOST_QUEUED_AT_MEDIAN,
                        "the client filled the bottleneck's queue")
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
