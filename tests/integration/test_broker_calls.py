"""The nine broker calls through hollesmirn-probe against the HTTPS test broker: exactly the
method, path, headers and body bytes each call sends, and the result it prints."""

import json
import subprocess
import tempfile
import unittest

from test_broker import Reply, TestBroker, TestCA
from test_support import PROBE

USER_AGENT = "hollesmirn-client/1.0.2"


def probe(*args, ca=None):
    command = [PROBE, "broker"] + (["--ca", ca] if ca else []) + list(args)
    done = subprocess.run(command, capture_output=True, text=True, timeout=60)
    return done.stdout.rstrip("\n")


class BrokerCalls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.ca = TestCA(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def setUp(self):
        self.broker = TestBroker(tls=self.ca.server_context()).start()

    def tearDown(self):
        self.broker.stop()

    def call(self, *args):
        return probe(args[0], self.broker.url, *args[1:], ca=self.ca.ca_path)

    def only_request(self):
        self.assertEqual(len(self.broker.requests), 1)
        return self.broker.requests[0]

    def assert_headers(self, request, content_type, bearer=None):
        self.assertEqual(request.header("User-Agent"), [USER_AGENT])
        self.assertEqual(request.header("Accept"), ["*/*"])
        self.assertEqual(request.header("Accept-Encoding"), [])
        self.assertEqual(request.header("Content-Type"), [content_type] if content_type else [])
        self.assertEqual(request.header("Authorization"), [f"Bearer {bearer}"] if bearer else [])
        self.assertEqual(request.header("Expect"), [])

    def test_each_call_sends_exactly_its_request(self):
        login = b'{"bearer":"B-1","user_id":"u-1","roles":["admin","ops"]}'
        session = (b'{"session_id":"s 1/x","capability":"cap","multiplex":"mux.test:7443",'
                   b'"multiplex_tls":true,"expires_at":1700000000}')
        questions = b'{"challenge":"pc","questions":[{"id":"q1","prompt":"Pet?"}]}'
        cases = [
            (("login", "al\"ice", "pa\\ss w\u00f6rd"), "POST", "/v1/auth/login", None,
             '{"username":"al\\"ice","password":"pa\\\\ss w\u00f6rd","client_id":"hollesmirn-native"}',
             Reply(200, body=login),
             'OK {"bearer":"B-1","user_id":"u-1","roles":["admin","ops"]}'),
            (("totp", "ch-1", "123456"), "POST", "/v1/auth/login/totp", None,
             '{"challenge":"ch-1","code":"123456"}', Reply(200, body=b'{"bearer":"B-2"}'),
             'OK {"bearer":"B-2","user_id":"","roles":[]}'),
            (("recovery", "ch-1", "ABCD-1234"), "POST", "/v1/auth/login/recovery", None,
             '{"challenge":"ch-1","recovery_code":"ABCD-1234"}',
             Reply(200, body=b'{"bearer":"B-3"}'), 'OK {"bearer":"B-3","user_id":"","roles":[]}'),
            (("create-session", "B-1"), "POST", "/v1/sessions", "B-1",
             '{"client_id":"hollesmirn-workspace-client","client_role":"workspace-client",'
             '"session_role":"workspace_user"}', Reply(201, body=session),
             'OK {"session_id":"s 1/x","capability":"cap","multiplex":"mux.test:7443",'
             '"multiplex_tls":true,"expires_at":1700000000}'),
            (("refresh", "B-1", "s 1/x"), "POST", "/v1/sessions/s%201%2Fx/refresh", "B-1", None,
             Reply(200, body=b'{"session_id":"s2","capability":"c2","multiplex":"m:1"}'),
             'OK {"session_id":"s2","capability":"c2","multiplex":"m:1","multiplex_tls":false,'
             '"expires_at":0}'),
            (("recommended-version",), "GET", "/v1/release/recommended-version", None, None,
             Reply(200, body=b'{"version":"1.2.0","download_url":"https://dl.test/c"}'),
             'OK {"recommended_version":"1.2.0","release_url":"https://dl.test/c",'
             '"metadata_url":null}'),
            (("reset-questions", " alice "), "POST", "/v1/auth/password-reset/questions", None,
             '{"username":" alice ","client_id":"hollesmirn-native"}', Reply(200, body=questions),
             'OK {"challenge":"pc","questions":[{"id":"q1","prompt":"Pet?"}]}'),
            (("reset-verify", "pc", "q1=Rex", "q2=a=b"), "POST",
             "/v1/auth/password-reset/verify", None,
             '{"challenge":"pc","answers":[{"id":"q1","answer":"Rex"},{"id":"q2","answer":"a=b"}]}',
             Reply(200, body=b'{"reset_token":"RT"}'), 'OK {"reset_token":"RT"}'),
            (("reset-complete", "RT", "n3w"), "POST", "/v1/auth/password-reset/complete", None,
             '{"reset_token":"RT","new_password":"n3w"}', Reply(204), "OK null"),
        ]
        for args, method, path, bearer, body, reply, printed in cases:
            with self.subTest(call=args[0]):
                self.broker.requests.clear()
                self.broker.script(path, reply)
                self.assertEqual(self.call(*args), printed)
                request = self.only_request()
                self.assertEqual(request.method, method)
                self.assertEqual(request.path, path)
                self.assert_headers(request, "application/json" if body else None, bearer)
                self.assertEqual(request.body, body.encode() if body else b"")

    def test_trailing_slashes_are_dropped_from_the_address(self):
        self.broker.script("/v1/auth/login", Reply(401))
        for suffix in ("", "/", "//"):
            self.assertEqual(probe("login", self.broker.url + suffix, "u", "p",
                                   ca=self.ca.ca_path), "ERR invalid credentials")
        self.assertEqual([r.path for r in self.broker.requests], ["/v1/auth/login"] * 3)


if __name__ == "__main__":
    unittest.main()
