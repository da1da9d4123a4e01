"""Printing from the workspace on a local printer: in a live session granted "print", the
client announces the queues of a real (private) CUPS daemon on channel 2, reassembles a job
the workspace sends in chunks, asks the user in the print dialog and, once Print is clicked,
hands the document to lp; the capture backend receives it byte for byte and the workspace
gets JobDone. Jobs a workspace opens and never finishes do not stay in the client's memory."""

import base64
import json
import unittest

from client_window import sign_in, wait_for, wait_until_steady
from cups_server import PrivateCups
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from hostile_peers import GROWTH_GOAL_KIB, hoard_print_jobs, peak_resident_kib, resident_kib
from live_session import start_live_session_pieces

LOCAL_SIZE = (1280, 1024)
AMBER = (183, 131, 47)   # the dialog's border
BRAND = (15, 59, 42)     # the Print button's fill
CHUNK = 20000


def printer_frames(mux):
    return [json.loads(payload) for payload in mux.frames_on(2)]


def send_printer_frame(mux, message):
    mux.send(2, json.dumps(message, separators=(",", ":")).encode())


def colour_points(shot, colour, width, height):
    """(x, y) of every window pixel of exactly `colour`."""
    pattern = bytes(colour)
    points = []
    for y in range(height):
        start = ((shot.top + y) * shot.width + shot.left) * 3
        row = shot.rgb[start:start + width * 3]
        at = row.find(pattern)
        while at >= 0:
            if at % 3 == 0:
                points.append((at // 3, y))
            at = row.find(pattern, at + 1)
    return points


def print_button_centre(client):
    """The middle of the widest brand-filled band in the lower part of the dialog, or None."""
    _left, _top, width, height = client.geometry()
    shot = client.grab()
    border = colour_points(shot, AMBER, width, height)
    if not border:
        return None
    left, right = min(x for x, _ in border), max(x for x, _ in border)
    top, bottom = min(y for _, y in border), max(y for _, y in border)
    rows = {}
    for x, y in colour_points(shot, BRAND, width, height):
        if left < x < right and (top + bottom) // 2 < y < bottom:
            rows.setdefault(y, []).append(x)
    filled = sorted(y for y, xs in rows.items() if len(xs) >= 20)
    if not filled:
        return None
    band = [y for y in filled if y >= filled[-1] - 40]
    xs = rows[band[len(band) // 2]]
    return (min(xs) + max(xs)) // 2, band[len(band) // 2]


class LocalPrintingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cups = PrivateCups().start()
        cls.addClassCleanup(cls.cups.stop)
        cls.cups.add_queue("Office", "-D", "Front desk laser")
        cls.cups.add_queue("Archive")
        cls.cups.run("lpadmin", "-d", "Office")

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.add("print")
        self.client.env.update(self.cups.client_env())

    def start_announced_session(self):
        """The client signed in, once it has announced its printers."""
        client = self.client.start()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        self.assertTrue(wait_for(lambda: any(f.get("op") == "announce"
                                             for f in printer_frames(self.mux))),
                        client.log()[-3000:])
        return client

    def test_a_job_prints_after_the_user_clicks_print(self):
        client = self.start_announced_session()
        announce = next(f for f in printer_frames(self.mux) if f["op"] == "announce")
        self.assertEqual(announce["seq"], 1)
        self.assertEqual([(p["id"], p["display_name"]) for p in announce["printers"]],
                         [("Archive", "Archive"), ("Office", "Front desk laser")])

        document = b"%PDF-1.4\n" + bytes((i * 7) % 256 for i in range(50000))
        send_printer_frame(self.mux, {
            "op": "job-request", "job_id": "w-1", "printer_id": "Office",
            "mime_type": "application/pdf", "total_bytes": len(document),
            "title": "Board pack", "options": {"duplex": False, "color": False, "copies": 2}})
        chunks = [document[i:i + CHUNK] for i in range(0, len(document), CHUNK)]
        for seq, chunk in enumerate(chunks):
            send_printer_frame(self.mux, {
                "op": "job-chunk", "job_id": "w-1", "seq": seq,
                "data_b64": base64.b64encode(chunk).decode(), "last": seq == len(chunks) - 1})
        self.assertTrue(wait_for(lambda: {"op": "job-accepted", "job_id": "w-1"}
                                 in printer_frames(self.mux)))

        self.assertTrue(wait_for(lambda: print_button_centre(client) is not None, 20),
                        "no print dialog on screen")
        self.assertEqual(self.cups.captured("Office"), [], "nothing prints before the choice")
        client.click(*print_button_centre(client))

        done = {"op": "job-done", "job_id": "w-1", "bytes": len(document)}
        self.assertTrue(wait_for(lambda: done in printer_frames(self.mux), 20),
                        "%s\n%s" % (printer_frames(self.mux)[-3:], client.log()[-3000:]))
        self.assertTrue(wait_for(lambda: len(self.cups.captured("Office")) == 1, 20),
                        self.cups.error_log())
        printed, args = self.cups.captured("Office")[0]
        self.assertEqual(printed, document)
        self.assertEqual(args[2:4], ["Board pack", "2"])
        self.assertIn("sides=one-sided", args[4])
        self.assertTrue(wait_for(lambda: print_button_centre(client) is None, 10),
                        "the dialog stays after the answer")

    def test_hoarded_jobs_are_held_outside_the_programs_memory(self):
        client = self.start_announced_session()
        # Settled in the session: the memory it holds no longer changing.
        wait_until_steady(lambda: resident_kib(client.proc.pid) // 1024, 10, reads=3)
        baseline = resident_kib(client.proc.pid)

        held = hoard_print_jobs(self.mux)  # 8 jobs of 48 MiB, none finished
        # A ninth is refused; its answer comes after every chunk before it was taken.
        send_printer_frame(self.mux, {
            "op": "job-request", "job_id": "one-too-many", "printer_id": "Office",
            "mime_type": "application/pdf", "options": {}})
        refused = {"op": "job-error", "job_id": "one-too-many",
                   "message": "too many print jobs: 8 jobs are already held"}
        self.assertTrue(wait_for(lambda: refused in printer_frames(self.mux), 60),
                        "%s\n%s" % (printer_frames(self.mux)[-3:], client.log()[-3000:]))
        self.assertEqual([f["job_id"] for f in printer_frames(self.mux)
                          if f["op"] == "job-accepted"], held)
        grown = peak_resident_kib(client.proc.pid) - baseline
        self.assertLess(grown, GROWTH_GOAL_KIB,
                        "peak %d MiB above the idle %d MiB" % (grown // 1024, baseline // 1024))
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
