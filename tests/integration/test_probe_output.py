"""`hollesmirn-probe` writing to a pipe whose reader is gone: the write fails and the program
still ends with its own status, instead of being ended by SIGPIPE."""

import os
import subprocess
import unittest

from test_support import PROBE


class GoneReader(unittest.TestCase):
    def test_usage_text_to_a_closed_pipe_still_exits_with_the_usage_status(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            # subprocess puts SIGPIPE back at its default in the child, so only the program's
            # own start-up can ignore it.
            done = subprocess.run([PROBE], stdout=subprocess.DEVNULL, stderr=write_end,
                                  timeout=60, check=False)
        finally:
            os.close(write_end)
        self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    unittest.main()
