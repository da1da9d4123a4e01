"""The shared clipboard in a live session against the real Xvnc desktop: text the user copies
locally reaches the workspace as a clipboard envelope and as RFB cut text, text copied on the
remote desktop and text the workspace sends on the clipboard channel land on the local
clipboard, and no clipboard text is ever logged; files copied locally and pasted into the
session are uploaded and announced in a format list, while a text that only reads like one
(a menu's words, the workspace's own text naming a local file) pastes as text and uploads
nothing. A small PNG announcing a gigabyte of pixels is refused without being decoded;
images at the pixel cap sent faster than they are checked reach the local clipboard as the
file last sent, and are not sent back; RFB cut texts of 16 MiB arrive whole. On an X11 desktop
and (but for images, which the window's clipboard there does not take) on a Wayland one."""

import base64
import json
import os
import re
import struct
import time
import unittest
import urllib.parse

from client_window import (WAYLAND, X11, X11Desktop, desktop_of, wait_for, wait_until_steady,
                           warnings_and_errors)
from demo_workspace import DESKTOP_SIZE, DemoBroker
from desktops import run_x
from hostile_peers import (GROWTH_GOAL_KIB, peak_resident_kib, png_bomb, resident_kib,
                           send_clipboard_png)
from live_session import (new_client_window, sign_in_to_session, start_live_session_pieces,
                          watch_remote_events)
from rfb_script import greeting
from test_mux import TestMux

LOCAL_SIZE = (1024, 768)
CLIPBOARD_CHANNEL = 3
FILE_CHANNEL = 4


def envelope_texts(payloads):
    texts = []
    for payload in payloads:
        message = json.loads(payload)
        if message.get("kind") == "text" and "bytes" in message:
            texts.append(base64.b64decode(message["bytes"], validate=True).decode())
    return texts


def messages(mux, channel):
    """The client's messages on `channel`; callable under the multiplexer's lock."""
    return [json.loads(p) for (_, c, p) in mux.frames if c == channel]


def local_png(desktop):
    """The PNG file on an X desktop's clipboard, or None."""
    got = run_x(desktop.display, ["timeout", "10", "xclip", "-o", "-selection", "clipboard",
                                  "-t", "image/png"], check=False)
    return got.stdout if got.returncode == 0 else None


def control_v_presses(xev_output):
    """The remote's presses of v with Control held, from xev's output."""
    return [block for block in xev_output.split("\n\n") if block.startswith("KeyPress")
            and ", v)" in block and int(re.search(r"state 0x([0-9a-f]+)", block)[1], 16) & 4]


class LiveSessionClipboardTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE, desktop=self.DESKTOP)
        self.mux.abilities = {"clipboard_copy_out", "clipboard_paste_in", "file_upload"}

    def start_session(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        return client

    def test_pasting_copied_files_uploads_and_announces_them(self):
        client = self.start_session()
        copied = os.path.join(self.client.folder, "pasted file.txt")
        with open(copied, "w") as f:
            f.write("pasted content")
        self.local.copy_text("copy\nfile://" + urllib.parse.quote(copied),
                             "x-special/gnome-copied-files")
        client.move_pointer(500, 400)
        client.tap_keys("ctrl+v")

        self.assertTrue(self.mux.wait_for(lambda: any(
            m.get("kind") == "format-list" for m in messages(self.mux, CLIPBOARD_CHANNEL)), 15),
            client.log()[-2000:])
        listed = [m for m in messages(self.mux, CLIPBOARD_CHANNEL) if m["kind"] == "format-list"]
        self.assertEqual(len(listed), 1)
        self.assertEqual((listed[0]["clipboard_id"], listed[0]["sequence"]), ("clipfiles-1", 1))
        [entry] = listed[0]["files"]
        self.assertEqual(sorted(entry), ["is_dir", "name", "relative_path", "size", "transfer_id"])
        self.assertEqual((entry["name"], entry["relative_path"], entry["is_dir"], entry["size"]),
                         ("pasted file.txt", "pasted file.txt", False, 14))
        # The same transfer is offered on the file channel.
        self.assertTrue(self.mux.wait_for(lambda: any(
            m.get("kind") == "offer-upload" and m.get("transfer_id") == entry["transfer_id"]
            for m in messages(self.mux, FILE_CHANNEL)), 10), self.mux.frames_on(FILE_CHANNEL))
        self.assertFalse(envelope_texts(self.mux.frames_on(CLIPBOARD_CHANNEL)),
                         "a copied-file list was sent as clipboard text")
        # A clipboard of copied files holds no text; that is no fault to log.
        self.assertEqual(warnings_and_errors(client.log()), [])

    def paste_into_session(self, client, text):
        """Ctrl+V in the session with `text` on the local clipboard: the remote is given the
        text as its clipboard and then Ctrl+V, and no file is offered on the file channel."""
        remote = X11Desktop(self.remote.display)
        remote_keys = watch_remote_events(self, "keyboard")

        def uploads():
            return [m for m in messages(self.mux, FILE_CHANNEL) if m.get("kind") == "offer-upload"]
        client.move_pointer(500, 400)
        client.tap_keys("ctrl+v")
        wait_for(lambda: control_v_presses(remote_keys()) or uploads(), 10)
        time.sleep(1)  # a file paste request is served within a round of the bridge
        self.assertFalse(uploads(), "a file was uploaded")
        self.assertTrue(control_v_presses(remote_keys()),
                        "no Ctrl+V reached the remote\n" + client.log()[-2000:])
        self.assertEqual(remote.clipboard_text(), text)
        self.assertFalse([m for m in messages(self.mux, CLIPBOARD_CHANNEL)
                          if m.get("kind") == "format-list"], "files were announced")

    def test_the_workspaces_text_naming_a_local_file_pastes_as_text(self):
        client = self.start_session()
        secret = os.path.join(self.client.folder, "id_rsa")
        with open(secret, "w") as f:
            f.write("not for the workspace")
        crafted = "copy\nfile://" + urllib.parse.quote(secret)
        client.click(500, 400)  # input newer than any copy, for a Wayland compositor
        envelope = {"kind": "text", "bytes": base64.b64encode(crafted.encode()).decode()}
        self.mux.send(CLIPBOARD_CHANNEL, json.dumps(envelope).encode())
        self.assertTrue(wait_for(lambda: self.local.clipboard_text() == crafted, 10),
                        self.local.clipboard_text())
        self.paste_into_session(client, crafted)

    def test_menu_words_copied_locally_paste_as_text(self):
        client = self.start_session()
        menu = "Edit\nCut\nCopy\nPaste"
        self.local.copy_text(menu)
        self.assertTrue(self.mux.wait_for(lambda: menu in envelope_texts(
            [p for (_, c, p) in self.mux.frames if c == CLIPBOARD_CHANNEL]), 10),
            self.mux.frames_on(CLIPBOARD_CHANNEL))
        self.paste_into_session(client, menu)

    def test_clipboard_text_travels_both_ways(self):
        client = self.start_session()
        threads_before_session = self.threads_before_session

        # Local copy: an envelope on the clipboard channel and the remote X clipboard.
        self.local.copy_text("quokka h\u00e9llo")
        # (wait_for calls its predicate under the multiplexer's lock: read the frames bare)
        self.assertTrue(self.mux.wait_for(lambda: "quokka h\u00e9llo" in envelope_texts(
            [p for (_, c, p) in self.mux.frames if c == CLIPBOARD_CHANNEL]), 10),
            self.mux.frames_on(CLIPBOARD_CHANNEL))
        remote = X11Desktop(self.remote.display)
        self.assertTrue(wait_for(lambda: remote.clipboard_text() == "quokka h\u00e9llo", 10),
                        remote.clipboard_text())

        # Each copy in the workspace follows the user's work in the session: a Wayland
        # compositor gives the clipboard to a program only for input newer than the last
        # copy's, and the window names its latest click or key.
        # Remote copy: RFB server cut text becomes the local clipboard, and is not sent back.
        client.click(500, 400)
        remote.copy_text("wombat \u00e9")
        self.assertTrue(wait_for(lambda: self.local.clipboard_text() == "wombat \u00e9", 10),
                        self.local.clipboard_text())

        # The workspace's own envelope.
        client.click(500, 400)
        envelope = {"kind": "text", "bytes": base64.b64encode("numbat \u20ac".encode()).decode()}
        self.mux.send(CLIPBOARD_CHANNEL, json.dumps(envelope).encode())
        self.assertTrue(wait_for(lambda: self.local.clipboard_text() == "numbat \u20ac", 10),
                        self.local.clipboard_text())
        time.sleep(1.5)  # two local polls
        self.assertEqual(envelope_texts(self.mux.frames_on(CLIPBOARD_CHANNEL)),
                         ["quokka h\u00e9llo"], "a text that came from the workspace went back")

        # The bridge thread ends with its session (the resolver's one thread may stay).
        client.hold_chord("ctrl+alt+shift", "q")
        self.assertTrue(wait_for(lambda: client.thread_count() <= threads_before_session + 1, 10),
                        "%d threads after the session, %d before" % (
                            client.thread_count(), threads_before_session))
        self.assertEqual(client.close(), 0, client.log())
        for text in ("quokka", "wombat", "numbat"):
            self.assertNotIn(text, client.log(), "clipboard text is never logged")

    def test_a_png_bomb_from_the_workspace_is_refused_before_decoding(self):
        client = self.start_session()
        # Settled in the session: the memory it holds no longer changing.
        wait_until_steady(lambda: resident_kib(client.proc.pid) // 1024, 10, reads=3)
        baseline = resident_kib(client.proc.pid)
        bomb = png_bomb()  # 16384 x 16384: 1 GiB of RGBA
        self.assertLess(len(bomb), 100 * 1024)
        send_clipboard_png(self.mux, bomb)
        # Envelopes are applied in order: once this text is local, the bomb was dealt with.
        client.click(500, 400)  # input newer than any copy, for a Wayland compositor
        after = {"kind": "text", "bytes": base64.b64encode(b"after the bomb").decode()}
        self.mux.send(CLIPBOARD_CHANNEL, json.dumps(after).encode())
        self.assertTrue(wait_for(lambda: self.local.clipboard_text() == "after the bomb", 30),
                        client.log()[-3000:])
        grown = peak_resident_kib(client.proc.pid) - baseline
        self.assertLess(grown, GROWTH_GOAL_KIB,
                        "peak %d MiB above the idle %d MiB" % (grown // 1024, baseline // 1024))
        self.assertEqual(client.close(), 0, client.log()[-3000:])

    def test_workspace_images_arrive_as_sent_and_the_latest_wins(self):
        client = self.start_session()
        # At the pixel cap (32 Mi pixels, 128 MiB decoded), each a few kilobytes and its own:
        # sent faster than the program checks them, so all but the first and last wait and
        # are replaced.
        images = [png_bomb(8192, 4096, mark=n) for n in range(6)]
        for png in images:
            send_clipboard_png(self.mux, png)
        self.assertTrue(wait_for(lambda: local_png(self.local) == images[-1], 30),
                        client.log()[-3000:])
        time.sleep(1.5)  # two local polls: the workspace's own image is not sent back
        self.assertEqual([m for m in messages(self.mux, CLIPBOARD_CHANNEL)
                          if m.get("kind") == "png"], [])
        self.assertEqual(client.close(), 0, client.log()[-3000:])


class ScriptedWorkspaceCutTextTest(unittest.TestCase):
    """RFB server cut texts of the protocol's largest size from a scripted server (Xvnc
    sends none above about a megabyte) reach the local X clipboard whole."""

    def setUp(self):
        self.mux = TestMux(rfb_script=greeting(*DESKTOP_SIZE), geometry=DESKTOP_SIZE,
                           abilities={"clipboard_copy_out"}).start()
        self.addCleanup(self.mux.stop)
        self.broker = DemoBroker(self.mux.port)
        self.broker.broker.start()
        self.addCleanup(self.broker.broker.stop)
        self.local = desktop_of(X11, *LOCAL_SIZE).__enter__()
        self.addCleanup(self.local.__exit__)
        self.client = new_client_window(self)

    def test_a_16_mib_cut_text_arrives_whole(self):
        client = self.client.start()
        sign_in_to_session(self, client)
        latin1 = (b"Gr\xfc\xdfe \xa9 quokka " * (1 << 20))[:16 << 20]
        ascii_text = (b"numbat " * (3 << 20))[:16 << 20]
        for sent, expected in ((latin1, latin1.decode("latin-1")),
                               (ascii_text, ascii_text.decode())):
            self.mux.connections[-1]._send_rfb(struct.pack(">BxxxI", 3, len(sent)) + sent,
                                               chunk=1 << 20)
            self.assertTrue(wait_for(lambda: self.local.clipboard_text() == expected, 60),
                            client.log()[-3000:])
        self.assertEqual(client.close(), 0, client.log()[-3000:])
        self.assertNotIn("quokka", client.log())


class LiveSessionClipboardOnWaylandTest(LiveSessionClipboardTest):
    DESKTOP = WAYLAND

    @unittest.skip("the window's clipboard on Wayland takes no images, and nothing is decoded "
                   "for it")
    def test_workspace_images_arrive_as_sent_and_the_latest_wins(self):
        pass

    @unittest.skip("on Weston the window's clipboard gives no text for a Ctrl+V that follows "
                   "another program's copy of text; the rule is shown with the workspace's text")
    def test_menu_words_copied_locally_paste_as_text(self):
        pass


if __name__ == "__main__":
    unittest.main()
