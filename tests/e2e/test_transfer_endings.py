"""How transfers end when the workspace or the link lets them down, through the real window:
an upload whose last chunks the workspace never acknowledges never reads as sent, stays
finishing, and is named as never confirmed once the link drops; a download the client cannot
keep (a full folder, a read-only folder, a read-only HOME) is not acknowledged past the chunk
that failed, and the workspace is told; uploads and downloads cut half-way by the link are
named, "not finished", on the signed-out screen. Screenshots go to $HOLLESMIRN_E2E_SHOTS when
it names a folder."""

import os
import subprocess
import unittest

from client_window import wait_for
from file_server import FileServer, set_up_zenity, upload_work_files, write_work_file
from live_session import sign_in_to_session, start_live_session_pieces
from shaping_proxy import ShapingProxy

LOCAL_SIZE = (1280, 1024)
CHUNK = 65536
BRAND = (15, 59, 42)
DANGER = (161, 59, 42)
AMBER = (183, 131, 47)
FILLED = (230, 179, 0)  # the filled part of a progress bar
NOT_FINISHED_LINE = "transfer not finished when the session ended"


def mount(*argv):
    return subprocess.run(["mount", *argv], capture_output=True, text=True)


class TransferEndingsTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.update({"file_upload", "file_download"})
        set_up_zenity(self.client)
        self.server = FileServer(self.mux).start(self)

    # -- what the window shows -----------------------------------------------------------------
    def screenshot(self, client, name):
        shots = os.environ.get("HOLLESMIRN_E2E_SHOTS")
        if shots:
            client.screenshot(os.path.join(shots, name + ".png"))

    def drawer_pixels(self, client):
        """The bottom-right corner the drawer is anchored to: (shot, xs, ys)."""
        _x, _y, width, height = client.geometry()
        return client.grab(), range(width - 720, width - 12), range(height - 420, height - 12)

    def drawer_amber_text(self, client):
        """Pixels of amber text from the top of the first progress bar down (the "Open
        Hollesmirn Uploads…" label of a row that reads as sent, the "uploaded …" notice):
        short amber runs inside the drawer's brand fill, not its 1-point border."""
        shot, xs, ys = self.drawer_pixels(client)
        count, below_bar = 0, False
        for y in ys:
            row = [shot.pixel(x, y) for x in xs]
            below_bar = below_bar or row.count(FILLED) >= 300 or row.count(DANGER) >= 300
            brand = [i for i, colour in enumerate(row) if colour == BRAND]
            if not below_bar or len(brand) < 300:
                continue  # above the rows, or not a row of the drawer
            run = 0
            for colour in row[brand[0] + 3:brand[-1] - 2]:
                if colour == AMBER:
                    run += 1
                    continue
                if 0 < run < 10:
                    count += run
                run = 0
        return count

    def full_bar_in_drawer(self, client):
        shot, xs, ys = self.drawer_pixels(client)
        return any(sum(1 for x in xs if shot.pixel(x, y) == FILLED) >= 380 for y in ys[::2])

    def danger_in_drawer(self, client):
        shot, xs, ys = self.drawer_pixels(client)
        return sum(1 for y in ys[::2] for x in xs[::2] if shot.pixel(x, y) == DANGER)

    def signed_out_lines(self, client):
        """How many transfers the signed-out screen names: blocks of danger-coloured text (a
        line wrapped in two is one block) above the brand "Back to login" button; None while
        no signed-out screen shows."""
        if client.full_screen():
            return None
        _x, _y, width, height = client.geometry()
        shot = client.grab()
        columns = range(10, width - 10)

        def reddish(x, y):
            r, g, b = shot.pixel(x, y)
            return r - g > 40 and r - b > 40

        button = [y for y in range(100, height - 10)
                  if sum(1 for x in columns[::2] if shot.pixel(x, y) == BRAND) > 70]
        if not button:
            return None
        rows = [y for y in range(100, button[0]) if any(reddish(x, y) for x in columns)]
        blocks, last = 0, None
        for y in rows:
            if last is None or y - last > 6:
                blocks += 1
            last = y
        return blocks

    # -- helpers --------------------------------------------------------------------------------
    def replies(self, transfer_id):
        return [(kind, m) for (_, kind, _, m) in self.server.messages(transfer_id=transfer_id)]

    def mounted(self, *argv):
        """Runs mount with `argv`; the scenario is skipped where this machine cannot mount."""
        done = mount(*argv)
        if done.returncode != 0:
            self.skipTest("cannot mount here: " + done.stderr.strip())
        self.addCleanup(mount_gone, argv[-1])

    # -- scenarios ------------------------------------------------------------------------------
    def test_an_upload_the_workspace_never_confirms_is_finishing_then_never_confirmed(self):
        size = 4 * 1024 * 1024
        write_work_file(self.client, "up-stalllast.bin", size)
        # The workspace takes everything but acknowledges none of the last chunks.
        self.server.stall_acks_after = size - 8 * CHUNK
        client = sign_in_to_session(self, self.client.start())
        transfer_id = upload_work_files(self, client, self.server)
        self.assertTrue(wait_for(lambda: self.server.messages("complete", transfer_id), 60),
                        client.log()[-3000:])
        (_, _, _, complete), = self.server.messages("complete", transfer_id)
        self.assertTrue(complete["success"])

        # All sent, its bar full, and yet nothing reads as sent: no row pointing at the
        # workspace's copy, no "uploaded" notice, however long the workspace stays silent.
        self.assertTrue(wait_for(lambda: self.full_bar_in_drawer(client), 15),
                        "the finishing row's bar is not full")
        self.screenshot(client, "upload-finishing-first")
        for _ in range(8):
            self.assertEqual(self.drawer_amber_text(client), 0,
                             "the row or a notice reads as sent")
            self.assertEqual(self.danger_in_drawer(client), 0, "the row reads as failed")
        self.assertTrue(self.full_bar_in_drawer(client))
        self.screenshot(client, "upload-finishing")

        self.mux.cut_link()
        wait_for(lambda: self.signed_out_lines(client) == 1, 30)
        self.screenshot(client, "upload-never-confirmed")
        self.assertEqual(self.signed_out_lines(client), 1)
        log = client.log()
        line = [t for t in log.splitlines() if NOT_FINISHED_LINE in t]
        self.assertEqual(len(line), 1, log[-3000:])
        self.assertIn('direction="upload"', line[0])
        self.assertIn('reason="never-confirmed"', line[0])
        self.assertEqual(client.close(), 0, log[-3000:])

    def test_downloads_that_cannot_be_kept_are_not_acknowledged_and_the_workspace_is_told(self):
        home = self.client.home
        downloads = os.path.join(home, "Downloads")
        client = sign_in_to_session(self, self.client.start())
        content = os.urandom(4 * 1024 * 1024)

        def offer_and_wait(transfer_id):
            self.server.offer_download(transfer_id, transfer_id + ".bin", content)
            self.server.send_download(transfer_id, content, chunk=CHUNK)

            def told():
                return [m for (kind, m) in self.replies(transfer_id)
                        if kind == "complete" and not m["success"]]
            self.assertTrue(wait_for(told, 60), self.replies(transfer_id))
            failures = told()
            self.assertEqual(len(failures), 1, failures)
            failure = failures[0]
            self.assertTrue(failure["reason"].startswith("save-failed: "), failure)
            # Acknowledged: the chunks kept, from the first, and none after the failure.
            kinds = [kind for (kind, _) in self.replies(transfer_id)]
            self.assertEqual(kinds[0], "accept")
            acks = [m["seq"] for (kind, m) in self.replies(transfer_id) if kind == "ack"]
            self.assertEqual(acks, list(range(len(acks))))
            self.assertEqual(kinds.index("complete"), 1 + len(acks), kinds)
            return failure["reason"], len(acks)

        # A read-only HOME: the downloads folder cannot even be made.
        self.mounted("-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", home)
        reason, acked = offer_and_wait("dl-home")
        self.assertEqual(acked, 0)
        self.assertIn("Read-only file system", reason)
        mount_gone(home)

        # A full folder: what fits is kept and acknowledged, the chunk that does not is not.
        os.makedirs(downloads, exist_ok=True)
        self.mounted("-t", "tmpfs", "-o", "size=1m", "tmpfs", downloads)
        reason, acked = offer_and_wait("dl-full")
        self.assertIn("No space left on device", reason)
        self.assertGreater(acked, 0)
        self.assertLess(acked * CHUNK, 1024 * 1024 + CHUNK)
        self.assertTrue(wait_for(lambda: os.listdir(downloads) == [], 10),
                        "the partial file stays: %r" % os.listdir(downloads))

        # The same folder made read-only.
        self.assertEqual(mount("-o", "remount,ro", downloads).returncode, 0)
        reason, acked = offer_and_wait("dl-readonly")
        self.assertEqual(acked, 0)
        self.assertIn("Read-only file system", reason)

        # The user sees them failed; the log says so without the folder's path.
        client.hold_chord("ctrl+alt+shift", "f")
        self.assertTrue(wait_for(lambda: self.danger_in_drawer(client) > 500, 15),
                        "the rows do not read as failed")
        log = client.log()
        self.assertEqual(log.count("download save failed"), 3, log[-3000:])
        self.assertNotIn(home, log)
        self.assertEqual(client.close(), 0, log[-3000:])

    def test_transfers_cut_half_way_are_named_not_finished_after_the_session(self):
        proxy = ShapingProxy(("127.0.0.1", self.mux.port), up_rate=2_000_000).start()
        self.addCleanup(proxy.stop)
        self.broker.mux_port = proxy.port
        write_work_file(self.client, "up-cut.bin", 20 * 1024 * 1024)
        self.client.env["XDG_DOWNLOAD_DIR"] = os.path.join(self.client.folder, "downloads")
        client = sign_in_to_session(self, self.client.start())
        upload_id = upload_work_files(self, client, self.server)
        self.assertTrue(wait_for(lambda: len(self.server.messages("chunk", upload_id)) >= 8, 60))

        content = os.urandom(2 * 1024 * 1024)
        self.server.offer_download("dl-cut", "dl-cut.bin", content)
        self.server.send_download("dl-cut", content, chunk=CHUNK, upto=len(content) // 2)
        self.assertTrue(wait_for(lambda: len(self.server.messages("ack", "dl-cut")) >= 16, 60),
                        self.replies("dl-cut"))

        self.mux.cut_link()
        wait_for(lambda: self.signed_out_lines(client) == 2, 30)
        self.screenshot(client, "cut-half-way")
        self.assertEqual(self.signed_out_lines(client), 2)
        log = client.log()
        ended = [t for t in log.splitlines() if NOT_FINISHED_LINE in t]
        self.assertEqual(sorted('direction="upload"' in t for t in ended), [False, True], ended)
        self.assertEqual(os.listdir(os.path.join(self.client.folder, "downloads")), [],
                         "nothing of the cut download is left")
        self.assertEqual(client.close(), 0, log[-3000:])


def mount_gone(path):
    """Unmounts `path` if something is mounted there (a cleanup, and a step)."""
    if os.path.ismount(path):
        subprocess.run(["umount", path], capture_output=True)


if __name__ == "__main__":
    unittest.main()
