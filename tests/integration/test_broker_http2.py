"""Broker calls over HTTP/2: a real HTTP/2 server (nghttpd) with a test CA serves the
answers as files; its frame log shows what each request carried."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from test_broker import TestCA
from test_support import PROBE

NGHTTPD = shutil.which("nghttpd") or "/usr/sbin/nghttpd"


def listening_port(pid, timeout=5.0):
    """The TCP port a process listens on, read from /proc."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        inodes = set()
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        except OSError:
            pass
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                        return int(fields[1].rsplit(":", 1)[1], 16)
        time.sleep(0.05)
    raise RuntimeError("nghttpd did not start listening")


def received_headers(log):
    """Header fields per connection id, from nghttpd's verbose frame log."""
    streams = {}
    for match in re.finditer(r"\[id=(\d+)\] \[[ \d.]+\] recv \(stream_id=\d+(?:, sensitive)?\) "
                             r"([^:\s][^:]*|:[a-z]+): (.*)", log):
        streams.setdefault(int(match.group(1)), []).append((match.group(2), match.group(3)))
    return [streams[k] for k in sorted(streams)]


@unittest.skipUnless(os.path.exists(NGHTTPD), "nghttpd (nghttp2-server) is not installed")
class Http2Broker(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        root = os.path.join(self.folder.name, "root")
        files = {
            "v1/release/recommended-version": b'{"recommended_version":"2.0.0"}',
            "v1/auth/login": b'{"bearer":"H2","user_id":"u-2"}',
            "v1/sessions/s-1/refresh": b'{"session_id":"s-2","capability":"c","multiplex":"m:1"}',
        }
        for path, body in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "wb") as f:
                f.write(body)
        self.ca = TestCA(self.folder.name)
        self.log_path = os.path.join(self.folder.name, "nghttpd.log")
        self.log = open(self.log_path, "w")
        self.server = subprocess.Popen(
            [NGHTTPD, "-v", "-a", "127.0.0.1", "-d", root, "0", self.ca.key_path,
             self.ca.cert_path], stdout=self.log, stderr=subprocess.STDOUT)
        self.url = f"https://localhost:{listening_port(self.server.pid)}"

    def tearDown(self):
        self.server.send_signal(signal.SIGTERM)
        self.server.wait(5)
        self.log.close()
        self.folder.cleanup()

    def probe(self, *args):
        done = subprocess.run([PROBE, "broker", "--ca", self.ca.ca_path, args[0], self.url,
                               *args[1:]], capture_output=True, text=True, timeout=30)
        return done.stdout.rstrip("\n")

    def test_calls_travel_over_http2_with_their_headers(self):
        self.assertEqual(self.probe("recommended-version"),
                         'OK {"recommended_version":"2.0.0","release_url":null,'
                         '"metadata_url":null}')
        self.assertEqual(self.probe("login", "u", "p"),
                         'OK {"bearer":"H2","user_id":"u-2","roles":[]}')
        self.assertEqual(self.probe("refresh", "B-7", "s-1"),
                         'OK {"session_id":"s-2","capability":"c","multiplex":"m:1",'
                         '"multiplex_tls":false,"expires_at":0}')
        time.sleep(0.2)
        with open(self.log_path) as f:
            version, login, refresh = [dict(h) for h in received_headers(f.read())]
        self.assertEqual(version[":method"], "GET")
        self.assertEqual(version[":path"], "/v1/release/recommended-version")
        self.assertEqual(version["user-agent"], "hollesmirn-client/1.0.2")
        self.assertNotIn("authorization", version)
        self.assertEqual(login[":method"], "POST")
        self.assertEqual(login["content-type"], "application/json")
        self.assertNotIn("authorization", login)
        self.assertEqual(refresh[":path"], "/v1/sessions/s-1/refresh")
        self.assertEqual(refresh["authorization"], "Bearer B-7")
        self.assertNotIn("content-type", refresh)


if __name__ == "__main__":
    unittest.main()
