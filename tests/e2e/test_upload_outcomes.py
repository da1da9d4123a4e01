"""Uploads against a workspace's file server on channel 4, picked in the real zenity chooser:
a refused upload stops at once and its row shows it failed; a file cut short while it is
sent is not reported sent; a download offered while a long upload crawls over a slow link is
answered at once; a folder picked through a symbolic link arrives with its files."""

import io
import os
import unittest
import zipfile

from client_window import wait_for
from file_server import (FOLDER_CHOOSER_TITLE, FileServer, pick_in_chooser, set_up_zenity,
                         upload_work_files, write_work_file)
from live_session import sign_in_to_session, start_live_session_pieces
from shaping_proxy import ShapingProxy

LOCAL_SIZE = (1280, 1024)
CHUNK = 65536
DANGER = (161, 59, 42)
ACCENT = (21, 85, 61)


class UploadOutcomesTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.update({"file_upload", "file_download"})
        set_up_zenity(self.client)
        self.server = FileServer(self.mux).start(self)

    def through_slow_link(self, up_rate):
        """The client reaches its multiplexer through a link carrying `up_rate` bytes/s up."""
        proxy = ShapingProxy(("127.0.0.1", self.mux.port), up_rate=up_rate).start()
        self.addCleanup(proxy.stop)
        self.broker.mux_port = proxy.port

    def danger_pixels_in_drawer(self, client):
        """Pixels of the danger colour in the bottom-right area the drawer is anchored to."""
        _x, _y, width, height = client.geometry()
        shot = client.grab()
        return sum(1 for y in range(height - 420, height - 12, 2)
                   for x in range(width - 720, width - 12, 2) if shot.pixel(x, y) == DANGER)

    def test_a_refused_upload_stops_at_once_and_its_row_shows_failed(self):
        write_work_file(self.client, "refused.bin", 20 * 1024 * 1024)
        self.server.reject_uploads = "staging-unavailable"
        client = sign_in_to_session(self, self.client.start())
        self.assertEqual(self.danger_pixels_in_drawer(client), 0)
        transfer_id = upload_work_files(self, client, self.server)

        self.assertTrue(wait_for(lambda: self.danger_pixels_in_drawer(client) > 1000, 20),
                        "the refused row does not read as failed")
        # A sender that went on would have sent everything and its Complete by now.
        wait_for(lambda: self.server.messages("complete", transfer_id), 5)
        self.assertEqual(self.server.messages("complete", transfer_id), [],
                         "nothing is completed after the server ended the upload")
        self.assertLess(len(self.server.messages("chunk", transfer_id)),
                        20 * 1024 * 1024 // CHUNK // 4, "the sender went on after the Reject")
        self.assertGreater(self.danger_pixels_in_drawer(client), 1000, "the row stays failed")
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_a_file_cut_short_while_sent_fails_without_a_success_complete(self):
        self.through_slow_link(8_000_000)
        path = write_work_file(self.client, "shrinking.bin", 20 * 1024 * 1024)
        client = sign_in_to_session(self, self.client.start())
        transfer_id = upload_work_files(self, client, self.server)
        os.truncate(path, 4 * 1024 * 1024)

        self.assertTrue(wait_for(lambda: self.server.messages("complete", transfer_id), 60),
                        client.log()[-3000:])
        (_, _, _, complete), = self.server.messages("complete", transfer_id)
        self.assertEqual(complete, {"kind": "complete", "transfer_id": transfer_id,
                                    "success": False, "reason": "file-changed"})
        self.assertTrue(wait_for(lambda: self.danger_pixels_in_drawer(client) > 1000, 10),
                        "the row does not read as failed")
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_a_download_offered_during_a_slow_upload_is_answered_at_once(self):
        self.through_slow_link(1_000_000)
        downloads = os.path.join(self.client.folder, "downloads")
        self.client.env["XDG_DOWNLOAD_DIR"] = downloads
        write_work_file(self.client, "long.bin", 20 * 1024 * 1024)
        client = sign_in_to_session(self, self.client.start())
        upload_id = upload_work_files(self, client, self.server)
        # The sender is now waiting for room in the outbound queue, as it will for minutes.
        self.assertTrue(wait_for(lambda: len(self.server.messages("chunk", upload_id)) >= 4, 30))

        content = os.urandom(100000)
        self.server.offer_download("dl-during-upload", "report.pdf", content)
        before = len(self.server.messages("chunk", upload_id))
        self.assertTrue(wait_for(lambda: self.server.messages("accept", "dl-during-upload"), 20),
                        "the offer was never accepted")
        overtaken = len(self.server.messages("chunk", upload_id)) - before
        # The outbound queue holds 32 chunks: an answer queued behind them would come later.
        self.assertLess(overtaken, 8, "the answer waited behind the queued upload")

        self.server.send_download("dl-during-upload", content)
        saved = os.path.join(downloads, "report.pdf")
        self.assertTrue(wait_for(lambda: os.path.exists(saved) and
                                 os.path.getsize(saved) == len(content), 20))
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), content)
        def download_acks():
            return [m["seq"] for (_, _, _, m) in self.server.messages("ack", "dl-during-upload")]

        self.assertTrue(wait_for(lambda: len(download_acks()) == 3, 10), download_acks())
        self.assertEqual(download_acks(), [0, 1, 2])
        self.assertEqual(self.server.messages("complete", upload_id), [],
                         "the upload was still on its way")
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_a_folder_picked_through_a_link_arrives_with_its_files(self):
        self.server.keep_data = True
        real = os.path.join(self.client.folder, "elsewhere", "project-2024")
        os.makedirs(os.path.join(real, "sub"))
        files = {"notes.txt": b"alpha\n", "sub/data.bin": os.urandom(3000)}
        for name, content in files.items():
            with open(os.path.join(real, name), "wb") as f:
                f.write(content)
        link = os.path.join(self.client.workdir, "Project")
        os.symlink(real, link)
        client = sign_in_to_session(self, self.client.start())
        client.hold_chord("ctrl+alt+shift", "f")  # the transfer drawer

        def upload_folder_button():
            """The centre of the accent-filled button in the drawer."""
            _x, _y, width, height = client.geometry()
            shot = client.grab()
            found = [(x, y) for y in range(height // 2, height - 12, 2)
                     for x in range(width // 3, width - 12, 2) if shot.pixel(x, y) == ACCENT]
            if not found:
                return None
            xs, ys = [x for x, _ in found], [y for _, y in found]
            return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

        self.assertTrue(wait_for(upload_folder_button, 15), "no Upload folder button")
        at = upload_folder_button()
        # The path typed into the location bar; Delete drops the name the bar completes.
        pick_in_chooser(client, FOLDER_CHOOSER_TITLE, lambda: client.click(*at),
                        "ctrl+l", ("type", link), "Delete", "Return")
        self.assertTrue(wait_for(lambda: self.server.messages("complete"), 30),
                        client.log()[-3000:])
        (_, _, transfer_id, complete), = self.server.messages("complete")
        self.assertTrue(complete["success"], complete)
        (_, _, _, offer), = self.server.messages("offer-upload")
        self.assertRegex(offer["filename"], r"^hollesmirn-upload-Project-\d+\.zip$")

        archive = zipfile.ZipFile(io.BytesIO(bytes(self.server.received[transfer_id])))
        arrived = {info.filename: archive.read(info) for info in archive.infolist()
                   if not info.is_dir()}
        self.assertEqual(arrived, {"project-2024/" + name: content
                                   for name, content in files.items()})
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
