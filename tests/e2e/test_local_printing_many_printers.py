"""A company print server's worth of local printers: a real (private) CUPS daemon with 3000
queues. In a live session granted "print", the workspace is announced 64 of them, the default
first, and the print dialog for a job comes up promptly, since only those 64 are described;
Print sends the document to the default queue."""

import time
import unittest

from client_window import sign_in, wait_for
from cups_server import PrivateCups
from demo_workspace import DEMO_PASSWORD, DEMO_USER
from live_session import start_live_session_pieces
from printing_session import dialog_buttons, job_answer, printer_frames, send_job

LOCAL_SIZE = (1280, 1024)
QUEUES = ["Q%04d" % n for n in range(3000)]
# Far down the list, so a client that takes the first names in order misses it.
DEFAULT = "Q2718"
ANNOUNCED = 64


def description(name):
    return "Floor %s printer" % name[1:]


class ManyLocalPrintersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cups = PrivateCups().start(
            timeout=60, queues=[(name, description(name)) for name in QUEUES], default=DEFAULT)
        cls.addClassCleanup(cls.cups.stop)

    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities.add("print")
        self.client.env.update(self.cups.client_env())

    def test_the_default_and_the_first_names_are_announced_and_the_dialog_comes_up(self):
        self.assertEqual(self.cups.run("lpstat", "-d").stdout.decode().split(":")[-1].strip(),
                         DEFAULT)
        client = self.client.start()
        sign_in(client, DEMO_USER, DEMO_PASSWORD)
        started = time.monotonic()

        def announce():
            return next((f for f in printer_frames(self.mux) if f.get("op") == "announce"), None)

        self.assertTrue(wait_for(lambda: announce() is not None, 180),
                        "no announce\n" + client.log()[-3000:])
        print("announce %.1f s after sign-in" % (time.monotonic() - started))
        printers = announce()["printers"]
        expected = [DEFAULT] + [name for name in QUEUES if name != DEFAULT][:ANNOUNCED - 1]
        self.assertEqual([p["id"] for p in printers], expected)
        self.assertEqual(printers[0]["display_name"], description(DEFAULT))

        sent = time.monotonic()
        send_job(self.mux, "w-1", b"%PDF-1.4\n%%EOF\n", printer_id=DEFAULT, title="Seating plan")
        self.assertTrue(wait_for(lambda: dialog_buttons(client) is not None, 120),
                        "no print dialog\n" + client.log()[-3000:])
        print("print dialog %.1f s after the job" % (time.monotonic() - sent))
        client.click(*dialog_buttons(client).filled)
        self.assertTrue(wait_for(lambda: job_answer(self.mux, "w-1") is not None, 30))
        self.assertEqual(job_answer(self.mux, "w-1"),
                         {"op": "job-done", "job_id": "w-1", "bytes": 15})
        self.assertTrue(wait_for(lambda: len(self.cups.captured(DEFAULT)) == 1, 20),
                        self.cups.error_log())
        self.assertEqual(self.cups.captured(DEFAULT)[0][0], b"%PDF-1.4\n%%EOF\n")
        self.assertEqual(client.close(), 0, client.log()[-3000:])


if __name__ == "__main__":
    unittest.main()
