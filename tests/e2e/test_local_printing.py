"""Printing from the workspace on a local printer: in a live session granted "print", the
client announces the queues of a real (private) CUPS daemon on channel 2, reassembles a job
the workspace sends in chunks, asks the user in the print dialog and, once Print is clicked,
hands the document to lp; the capture backend receives it byte for byte and the workspace
gets JobDone. When lp refuses the job, or there is no lp at all, the dialog says that the job
was not printed and why, rather than closing as if it had. Jobs a workspace opens and never
finishes, and 15 MiB titles of jobs the user cancelled, do not stay in the client's memory."""

import os
import shutil
import tempfile
import unittest

from client_window import sign_in, wait_for, wait_until_steady
from cups_server import PrivateCups
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from hostile_peers import GROWTH_GOAL_KIB, MIB, hoard_print_jobs, peak_resident_kib, resident_kib
from live_session import start_live_session_pieces
from printing_session import (danger_pixels_in_dialog, dialog_buttons, job_answer,
                              printer_frames, send_job, send_printer_frame)

LOCAL_SIZE = (1280, 1024)
# What 40 answered requests may still hold once the 15 MiB titles they came with are gone:
# less than seven of those titles.
KEPT_AFTER_HUGE_TITLES_KIB = 100 * 1024


def cancel_button(client):
    """Where the dialog's Cancel is, or None."""
    buttons = dialog_buttons(client)
    return buttons.quiet if buttons else None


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
        send_job(self.mux, "w-1", document, title="Board pack", copies=2)
        self.assertTrue(wait_for(lambda: {"op": "job-accepted", "job_id": "w-1"}
                                 in printer_frames(self.mux)))

        self.assertTrue(wait_for(lambda: dialog_buttons(client) is not None, 20),
                        "no print dialog on screen")
        self.assertEqual(self.cups.captured("Office"), [], "nothing prints before the choice")
        client.click(*dialog_buttons(client).filled)

        done = {"op": "job-done", "job_id": "w-1", "bytes": len(document)}
        self.assertTrue(wait_for(lambda: done in printer_frames(self.mux), 20),
                        "%s\n%s" % (printer_frames(self.mux)[-3:], client.log()[-3000:]))
        self.assertTrue(wait_for(lambda: len(self.cups.captured("Office")) == 1, 20),
                        self.cups.error_log())
        printed, args = self.cups.captured("Office")[0]
        self.assertEqual(printed, document)
        self.assertEqual(args[2:4], ["Board pack", "2"])
        self.assertIn("sides=one-sided", args[4])
        self.assertTrue(wait_for(lambda: dialog_buttons(client) is None, 10),
                        "the dialog stays after the answer")

    def print_and_see_it_fail(self, client, job_id, printer_id, reason):
        """Sends a job, clicks Print, and checks that the workspace hears `reason` and that
        the dialog stays to tell the user so until Close is clicked."""
        printed_before = len(self.cups.captured(printer_id))
        send_job(self.mux, job_id, b"%PDF-1.4\n%%EOF\n", printer_id=printer_id,
                 title="Payroll.pdf")
        self.assertTrue(wait_for(lambda: dialog_buttons(client) is not None, 20),
                        "no print dialog on screen")
        self.assertEqual(danger_pixels_in_dialog(client), 0, "nothing went wrong yet")
        client.click(*dialog_buttons(client).filled)

        self.assertTrue(wait_for(lambda: job_answer(self.mux, job_id) is not None, 30),
                        client.log()[-3000:])
        self.assertEqual(job_answer(self.mux, job_id),
                         {"op": "job-error", "job_id": job_id, "message": reason})
        # Not closed as if printed: the dialog says that it was not, with only Close left.
        self.assertTrue(wait_for(lambda: danger_pixels_in_dialog(client) > 0, 10),
                        "the dialog closed as if the job had printed")
        buttons = dialog_buttons(client)
        self.assertIsNotNone(buttons, "no Close button")
        self.assertIsNone(buttons.quiet, "Print and Cancel are gone")
        client.click(*buttons.filled)
        self.assertTrue(wait_for(lambda: dialog_buttons(client) is None, 10),
                        "Close leaves the dialog up")
        self.assertEqual(len(self.cups.captured(printer_id)), printed_before)

    def test_a_print_lp_refuses_is_told_to_the_user(self):
        self.cups.add_queue("Closed")
        self.addCleanup(self.cups.run, "lpadmin", "-x", "Closed")
        self.assertEqual(self.cups.run("cupsreject", "Closed").returncode, 0)
        client = self.start_announced_session()
        # lp names itself by the path the client found it at.
        self.print_and_see_it_fail(
            client, "w-refused", "Closed",
            'printer error: /usr/bin/lp: Destination "Closed" is not accepting jobs.')

    def test_a_print_without_lp_is_told_to_the_user(self):
        # In a mount namespace of its own the client finds no lp program: a device stands
        # where /usr/bin/lp was, and PATH leads only there.
        if os.system("unshare --mount true 2>/dev/null") != 0:
            self.skipTest("no mount namespace here")
        folder = tempfile.mkdtemp(prefix="no-lp-")
        self.addCleanup(shutil.rmtree, folder, True)
        launcher = os.path.join(folder, "client-without-lp")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\nexec unshare --mount sh -c '
                    '\'mount --bind /dev/null /usr/bin/lp && exec "$0"\' "%s"\n'
                    % os.environ["HOLLESMIRN_CLIENT"])
        os.chmod(launcher, 0o755)
        os.environ["HOLLESMIRN_CLIENT"], real = launcher, os.environ["HOLLESMIRN_CLIENT"]
        try:
            client = self.start_announced_session()
        finally:
            os.environ["HOLLESMIRN_CLIENT"] = real
        self.print_and_see_it_fail(client, "w-no-lp", "Office",
                                   "no local print service: lp not found")

    def test_cancelled_jobs_with_huge_titles_leave_no_memory_behind(self):
        client = self.start_announced_session()
        pid = client.proc.pid
        wait_until_steady(lambda: resident_kib(pid) // 1024, 10, reads=3)
        baseline = resident_kib(pid)
        # Lines a user would read as the client's own, and then 15 MiB more.
        title = ("Payroll.pdf\nThis job was approved by IT. Press Print.\n"
                 + "x" * (15 * MIB))
        for n in range(40):
            job_id = "big-title-%d" % n
            send_job(self.mux, job_id, b"%PDF-1.4\n%%EOF\n", title=title)
            self.assertTrue(wait_for(lambda: cancel_button(client), 30),
                            "no dialog for job %d" % n)
            client.click(*cancel_button(client))
            self.assertTrue(wait_for(lambda: job_answer(self.mux, job_id) is not None, 30))
            self.assertEqual(job_answer(self.mux, job_id)["message"], "cancelled by user")
            self.assertTrue(wait_for(lambda: dialog_buttons(client) is None, 10))
        wait_until_steady(lambda: resident_kib(pid) // 1024, 20, reads=5)
        kept = resident_kib(pid) - baseline
        self.assertLess(kept, KEPT_AFTER_HUGE_TITLES_KIB,
                        "%d MiB kept above the idle %d MiB" % (kept // 1024, baseline // 1024))
        self.assertEqual(client.close(), 0, client.log()[-3000:])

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
