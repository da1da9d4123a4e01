"""The multiplexer connect through the probe: the Hello on the wire, TLS, and every
failure the connect reports, against the scripted test multiplexer."""

import json
import shutil
import socket
import struct
import tempfile
import unittest

import rfb_script
import session_probe
import test_mux

EXPECTED_HELLO = (
    b'{"type":"hello","sid":"s-1","cap":"c-1","ver":1,"encoder_preference":"zrle",'
    b'"client_preferences":{"header_mode":"visible","transfer_drawer_auto_open":true,'
    b'"transfer_drawer_auto_close_ms":1200,"popout_first":false,"client_instruction":""}}'
)


# A desktop that answers the handshake and sends one empty update unasked.
SCRIPT = rfb_script.greeting() + rfb_script.empty_update()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class HelloAndWelcome(unittest.TestCase):
    def test_hello_is_one_exact_control_frame_and_a_ping_before_welcome_is_skipped(self):
        with test_mux.TestMux(rfb_script=SCRIPT, fault="ping-first") as mux:
            result = session_probe.run_session(mux.port, "--updates", "1", "--seconds", "5")
            self.assertTrue(mux.hello_frames)
            frame = mux.hello_frames[0]
            self.assertEqual(frame[:6], struct.pack(">BBI", 1, 0, len(EXPECTED_HELLO)))
            self.assertEqual(frame[6:], EXPECTED_HELLO)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.report["name"], "scripted")
            # The server's Ping got no Pong: nothing but pings and RFB came from the client.
            self.assertEqual([c for (_, c, _) in mux.frames], [])

    def test_welcome_with_ice_servers_is_accepted(self):
        ice = [{"urls": ["stun:stun.example.org"], "credentialType": "password"}]
        with test_mux.TestMux(rfb_script=SCRIPT, ice_servers=ice) as mux:
            result = session_probe.run_session(mux.port, "--updates", "1", "--seconds", "5")
            self.assertEqual(result.returncode, 0, result.stderr)


class ConnectFailures(unittest.TestCase):
    CASES = [
        ("close-after-hello", "", "multiplex: protocol: multiplex closed before welcome"),
        ("close-mid-header", "", "multiplex: I/O: EOF in header"),
        ("bad-version", "2", "multiplex: frame: unsupported protocol version: 2"),
        ("oversized", "",
         "multiplex: frame: payload too large: 16777217 > 16777216"),
        ("hello-without-sid", "", "multiplex: protocol: welcome JSON: missing field `sid`"),
        ("disconnect", "busy", "multiplex: auth: server refused: busy"),
        ("channel1-first", "",
         "multiplex: protocol: first frame from server was on channel 1, expected control"),
    ]

    def test_each_fault_gives_its_text(self):
        for fault, arg, text in self.CASES:
            with self.subTest(fault=fault):
                with test_mux.TestMux(fault=fault, fault_arg=arg) as mux:
                    result = session_probe.run_session(mux.port, "--seconds", "5")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.strip(), text)

    def test_garbage_welcome_is_a_json_error(self):
        with test_mux.TestMux(fault="garbage-welcome", fault_arg="{not json") as mux:
            result = session_probe.run_session(mux.port, "--seconds", "5")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith("multiplex: protocol: welcome JSON: "),
                        result.stderr)
        self.assertIn(" at line 1 column ", result.stderr)

    def test_refused_dial_shows_only_the_message(self):
        port = free_port()
        result = session_probe.run_session(port, "--seconds", "5")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip(), "multiplex: dial multiplex 127.0.0.1:%d" % port)

    def test_tls_to_a_bracketed_ipv6_host_is_no_server_name(self):
        try:
            listener = socket.create_server(("::1", 0), family=socket.AF_INET6)
        except OSError:
            self.skipTest("no IPv6 loopback")
        with listener:
            port = listener.getsockname()[1]
            result = session_probe.run_session(port, "--tls", "--seconds", "5", host="[::1]")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip(),
                         "multiplex: protocol: invalid SNI host [::1]: invalid dns name")


class Tls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="session-tls-")
        cls.pki = test_mux.make_test_ca(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def mux(self, **kwargs):
        return test_mux.TestMux(rfb_script=SCRIPT, tls_cert=self.pki["cert"],
                                tls_key=self.pki["key"], **kwargs)

    def test_session_over_tls_with_the_test_anchor(self):
        for host in ("localhost", "127.0.0.1"):
            with self.subTest(host=host), self.mux() as mux:
                result = session_probe.run_session(mux.port, "--tls", "--ca", self.pki["ca"],
                                                   "--updates", "1", "--seconds", "5",
                                                   host=host)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.report["name"], "scripted")

    def test_only_the_built_in_roots_are_trusted_without_the_seam(self):
        with self.mux() as mux:
            result = session_probe.run_session(mux.port, "--tls", "--seconds", "5",
                                               host="localhost")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith("multiplex: I/O: "), result.stderr)
        self.assertIn("certificate verify failed", result.stderr)

    def test_a_name_the_certificate_does_not_hold_is_refused(self):
        other = test_mux.make_test_ca(tempfile.mkdtemp(dir=self.folder),
                                      server_names=("other.test",), server_ips=())
        with test_mux.TestMux(rfb_script=SCRIPT, tls_cert=other["cert"],
                              tls_key=other["key"]) as mux:
            result = session_probe.run_session(mux.port, "--tls", "--ca", other["ca"],
                                               "--seconds", "5", host="localhost")
        self.assertEqual(result.returncode, 1)
        self.assertIn("hostname mismatch", result.stderr)

    def test_a_server_closing_during_the_handshake(self):
        with test_mux.TestMux(fault="close-before-tls") as mux:
            result = session_probe.run_session(mux.port, "--tls", "--seconds", "5",
                                               host="localhost")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip(), "multiplex: I/O: tls handshake eof")


if __name__ == "__main__":
    unittest.main()
