"""Downloads in a live session: the workspace offers files on channel 4, the client accepts,
acknowledges every chunk, checks the SHA-256 and saves the file in the downloads folder from
the settings file, under a safe name of its own, never over an existing file; offers it must
not take are refused with their reason codes."""

import hashlib
import json
import os
import unittest

from client_window import wait_for
from live_session import sign_in_to_session, start_live_session_pieces

LOCAL_SIZE = (1280, 1024)
CAP = 104857600


def message(**fields):
    return json.dumps(fields, separators=(",", ":")).encode()


class FileDownloadTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.update({"file_download", "file_upload"})
        self.downloads = os.path.join(self.client.folder, "chosen downloads")
        os.mkdir(self.downloads)
        with open(os.path.join(self.client.config, "hollesmirn", "settings.json"), "w") as f:
            f.write('{\n  "downloads_dir": %s,\n  "suppress_v1_features_on_startup": true\n}'
                    % json.dumps(self.downloads))

    def replies(self):
        return [json.loads(p) for p in self.mux.frames_on(4)]

    def offer(self, transfer_id, filename, content, sha256=None, chunk=40000):
        self.mux.send(4, message(kind="offer-download", transfer_id=transfer_id,
                                 filename=filename, size=len(content),
                                 sha256=sha256 or hashlib.sha256(content).hexdigest()))
        seqs = []
        for seq, start in enumerate(range(0, len(content), chunk)):
            self.mux.send(4, message(kind="chunk", transfer_id=transfer_id, seq=seq,
                                     data=list(content[start:start + chunk])))
            seqs.append(seq)
        self.mux.send(4, message(kind="complete", transfer_id=transfer_id, success=True,
                                 reason=None))
        return seqs

    def test_offered_files_are_checked_and_saved_under_safe_names(self):
        client = self.client.start()
        sign_in_to_session(self, client)

        content = bytes((i * 31 + 7) % 256 for i in range(100000))
        seqs = self.offer("dl-1", "../../etc/notes.txt", content)
        saved = os.path.join(self.downloads, "notes.txt")
        self.assertTrue(wait_for(lambda: os.path.exists(saved), 15), client.log()[-3000:])
        self.assertTrue(wait_for(lambda: len(self.replies()) >= 1 + len(seqs), 10))
        self.assertEqual(self.replies(),
                         [{"kind": "accept", "transfer_id": "dl-1"}] +
                         [{"kind": "ack", "transfer_id": "dl-1", "seq": s} for s in seqs])
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), content)

        # The same name again: saved beside the first, which stays as it was.
        self.offer("dl-2", "notes.txt", b"second")
        again = os.path.join(self.downloads, "notes (1).txt")
        self.assertTrue(wait_for(lambda: os.path.exists(again), 10))
        with open(again, "rb") as f:
            self.assertEqual(f.read(), b"second")

        # A wrong digest saves nothing and the workspace hears so; refused offers get their
        # reasons.
        before = len(self.replies())
        self.offer("dl-bad", "bad.bin", b"payload", sha256="0" * 64)
        self.mux.send(4, message(kind="offer-download", transfer_id="dl-big", filename="big.iso",
                                 size=CAP + 1, sha256="0" * 64))
        self.mux.send(4, message(kind="offer-upload", transfer_id="up-1", filename="x",
                                 size=1, sha256="0" * 64))
        self.assertTrue(wait_for(lambda: len(self.replies()) >= before + 5, 10),
                        self.replies())
        self.assertEqual(self.replies()[before:], [
            {"kind": "accept", "transfer_id": "dl-bad"},
            {"kind": "ack", "transfer_id": "dl-bad", "seq": 0},
            {"kind": "complete", "transfer_id": "dl-bad", "success": False,
             "reason": "sha256-mismatch"},
            {"kind": "reject", "transfer_id": "dl-big", "reason": "over-ui-cap:%d>%d" % (CAP + 1, CAP)},
            {"kind": "reject", "transfer_id": "up-1", "reason": "wrong-direction"},
        ])
        self.assertEqual(sorted(os.listdir(self.downloads)), ["notes (1).txt", "notes.txt"])
        self.assertEqual(os.listdir(os.path.join(self.client.home)), [])
        self.assertNotIn(self.downloads, client.log(), "saved paths are not logged")
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
