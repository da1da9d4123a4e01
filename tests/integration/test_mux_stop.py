"""The scripted test multiplexer, once stopped, serves nobody: scenarios that start one
after another in one process (a second test, a second sign-in) each reach their own."""

import os
import socket
import subprocess
import time
import unittest

import rfb_script
import test_mux

HELLO = b'{"type":"hello","sid":"s-1","cap":"c-1","ver":1}'


def blocked_in_accept(thread, timeout=5):
    """Waits until the thread sleeps in the kernel's accept()."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open("/proc/self/task/%d/wchan" % thread.native_id) as f:
            if f.read() == "inet_csk_accept":
                return True
        time.sleep(0.01)
    return False


def stop_and_continue_this_process():
    """Every blocked system call of the process starts again, as after a job-control stop."""
    pid = os.getpid()
    subprocess.run(["sh", "-c", "kill -STOP %d; sleep 0.2; kill -CONT %d" % (pid, pid)],
                   check=True, timeout=10)


class StoppedMultiplexer(unittest.TestCase):
    def test_the_next_multiplexer_gets_every_client(self):
        stopped = test_mux.TestMux(rfb_script=rfb_script.greeting()).start()
        self.assertTrue(blocked_in_accept(stopped._thread))
        stopped.stop()
        # The next listener takes the stopped one's descriptor number.
        with test_mux.TestMux(rfb_script=rfb_script.greeting()) as mux:
            stop_and_continue_this_process()
            for _ in range(3):
                with socket.create_connection(("127.0.0.1", mux.port), 5) as client:
                    client.sendall(test_mux.frame(0, HELLO))
                    channel, _welcome = test_mux.read_frame(client)
                    self.assertEqual(channel, 0)
            self.assertTrue(mux.wait_for(lambda: len(mux.hello_frames) == 3, 5),
                            "%d of 3 clients reached the multiplexer" % len(mux.hello_frames))


if __name__ == "__main__":
    unittest.main()
