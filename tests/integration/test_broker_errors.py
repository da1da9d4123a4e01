"""How hollesmirn-probe reports broker answers and failures: the status and decode matrix,
shortened texts, transport and trust failures, refused addresses and the 10-second limit."""

import os
import subprocess
import tempfile
import time
import unittest

from test_broker import Reply, TestBroker, TestCA
from test_support import PROBE

SESSION = b'{"session_id":"s","capability":"c","multiplex":"m:1"}'


def probe_command(*args, ca=None):
    return [PROBE, "broker"] + (["--ca", ca] if ca else []) + list(args)


def probe(*args, ca=None):
    done = subprocess.run(probe_command(*args, ca=ca), capture_output=True, text=True,
                          timeout=60)
    return done.stdout.rstrip("\n")


def closed_port():
    broker = TestBroker().start()
    port = broker.port
    broker.stop()
    return port


class AnswerMatrix(unittest.TestCase):
    def setUp(self):
        self.broker = TestBroker().start()

    def tearDown(self):
        self.broker.stop()

    def check(self, op_args, path, reply, expected):
        self.broker.script(path, reply)
        self.assertEqual(probe(op_args[0], self.broker.url, *op_args[1:]), expected)

    def test_status_and_decode_matrix(self):
        login = ("login", "u", "p")
        refresh = ("refresh", "b", "s")
        session = ("create-session", "b")
        version = ("recommended-version",)
        questions = ("reset-questions", "u")
        verify = ("reset-verify", "c", "q=a")
        complete = ("reset-complete", "t", "p")
        cases = [
            (login, "/v1/auth/login", Reply(401, body=b'{"bearer":"x"}'), "ERR invalid credentials"),
            (login, "/v1/auth/login", Reply(403, body=b"denied"),
             "ERR broker rejected request: login http 403: denied"),
            (login, "/v1/auth/login", Reply(503, body=b"Service Unavailable"),
             "ERR broker rejected request: login http 503: Service Unavailable"),
            (login, "/v1/auth/login", Reply(404), "ERR broker rejected request: login http 404: "),
            (login, "/v1/auth/login", Reply(302, headers=[("Location", "/elsewhere")]),
             "ERR broker rejected request: login http 302: "),
            (login, "/v1/auth/login", Reply(200, body=b"{}"),
             "ERR broker error: login OK but no bearer in response"),
            (login, "/v1/auth/login", Reply(200, body=b'{"stage":"done","bearer":"B"}'),
             'OK {"bearer":"B","user_id":"","roles":[]}'),
            (login, "/v1/auth/login", Reply(200, body=b'{"stage":"totp-required","bearer":"B"}'),
             "ERR two-factor required"),
            (login, "/v1/auth/login", Reply(200, body=b'{"stage":"admin-passkey-required"}'),
             "ERR privileged admin passkey required"),
            (login, "/v1/auth/login", Reply(200, body=b'{"bearer":"B","roles":null}'),
             "ERR broker error: decode login: error decoding response body"),
            (login, "/v1/auth/login", Reply(200, body=b"<html>"),
             "ERR broker error: login http 200: the broker answered with an error page"),
            (login, "/v1/auth/login",
             Reply(502, body=b"<html><head><title>502 Bad Gateway</title></head></html>",
                   headers=[("Content-Type", "text/html")]),
             "ERR broker rejected request: login http 502: the broker answered with an error "
             "page"),
            (("totp", "c", "1"), "/v1/auth/login/totp", Reply(200, body=b"{}"),
             "ERR broker error: totp OK but no bearer in response"),
            (("recovery", "c", "1"), "/v1/auth/login/recovery",
             Reply(200, body=b'{"stage":"totp-required"}'),
             "ERR broker error: recovery OK but no bearer in response"),
            (session, "/v1/sessions", Reply(401, body=b"expired"), "ERR invalid credentials"),
            (session, "/v1/sessions",
             Reply(200, body=b'{"session_id":"s","capability":"c","multiplex":"m:1","expires_at":-5}'),
             'OK {"session_id":"s","capability":"c","multiplex":"m:1","multiplex_tls":false,'
             '"expires_at":-5}'),
            (session, "/v1/sessions",
             Reply(200, body=b'{"session_id":"s","capability":"c","multiplex":"m:1","expires_at":1.5}'),
             "ERR broker error: decode session: error decoding response body"),
            (refresh, "/v1/sessions/s/refresh", Reply(200),
             "ERR broker error: decode refresh: EOF while parsing a value at line 1 column 0"),
            (refresh, "/v1/sessions/s/refresh", Reply(200, body=b'{"session_id":"s"}'),
             "ERR broker error: decode refresh: missing field `capability` at line 1 column 18"),
            (refresh, "/v1/sessions/s/refresh", Reply(401), "ERR invalid credentials"),
            (version, "/v1/release/recommended-version", Reply(401, body=b"no"),
             "ERR broker rejected request: recommended-version http 401: no"),
            (version, "/v1/release/recommended-version",
             Reply(200, body=b'{"version":"1.2.0","latest_version":"1.3"}'),
             "ERR broker error: decode recommended-version: error decoding response body"),
            (questions, "/v1/auth/password-reset/questions", Reply(401, body=b"x"),
             "ERR broker rejected request: password-reset questions http 401: x"),
            (questions, "/v1/auth/password-reset/questions", Reply(200, body=b'{"challenge":"c"}'),
             "ERR broker error: password reset returned no security questions"),
            (verify, "/v1/auth/password-reset/verify", Reply(401), "ERR invalid credentials"),
            (complete, "/v1/auth/password-reset/complete", Reply(200, body=b"not json"), "OK null"),
            (complete, "/v1/auth/password-reset/complete", Reply(500, body=b"x"),
             "ERR broker rejected request: password-reset complete http 500: x"),
        ]
        for status in (404, 405, 501):
            for args, path in ((questions, "/v1/auth/password-reset/questions"),
                               (verify, "/v1/auth/password-reset/verify"),
                               (complete, "/v1/auth/password-reset/complete")):
                cases.append((args, path, Reply(status), "ERR password reset is not available"))
        for args, path, reply, expected in cases:
            with self.subTest(op=args[0], status=reply.status, body=reply.body):
                self.check(args, path, reply, expected)

    def test_status_texts_keep_at_most_200_bytes(self):
        prefix = "ERR broker rejected request: login http 500: "
        cases = [
            (b"a" * 300, "a" * 200),
            (b"b" * 198 + "\u20ac".encode() + b"tail", "b" * 198),  # bytes 199-201: one char
            (b"c" * 200, "c" * 200),
            (b"bad \xff byte", "bad \ufffd byte"),
        ]
        for body, shown in cases:
            with self.subTest(body=body[:8]):
                self.check(("login", "u", "p"), "/v1/auth/login", Reply(500, body=body),
                           prefix + shown)

    def test_an_endless_answer_is_cut_off_at_16_mib(self):
        huge = b'{"bearer":"' + b"x" * (16 * 1024 * 1024) + b'"}'
        self.check(("login", "u", "p"), "/v1/auth/login", Reply(200, body=huge),
                   "ERR broker error: decode login: request or response body error")
        self.check(("login", "u", "p"), "/v1/auth/login", Reply(500, body=huge),
                   "ERR broker rejected request: login http 500: ")

    def test_redirects_are_not_followed(self):
        self.broker.script("/v1/auth/login", Reply(307, headers=[("Location", "/v1/other")]))
        probe("login", self.broker.url, "u", "p")
        self.assertEqual([r.path for r in self.broker.requests], ["/v1/auth/login"])


class TransportFailures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.ca = TestCA(cls.folder.name)
        cls.wrong_cert = os.path.join(cls.folder.name, "wrong.pem")
        cls.wrong_key = os.path.join(cls.folder.name, "wrong.key")
        cls.ca.issue(["other.example"], [], cls.wrong_cert, cls.wrong_key)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_unreachable_untrusted_and_wrong_name_servers(self):
        port = closed_port()
        self.assertRegex(
            probe("login", f"http://127.0.0.1:{port}", "u", "p"),
            rf"^ERR broker unreachable: error sending request for url "
            rf"\(http://127\.0\.0\.1:{port}/v1/auth/login\) \u2014 .+")
        for context, ca in ((self.ca.server_context(), None),
                            (self.ca.server_context(self.wrong_cert, self.wrong_key),
                             self.ca.ca_path)):
            with TestBroker(tls=context) as broker:
                broker.script("/v1/auth/login", Reply(200, body=b'{"bearer":"B"}'))
                printed = probe("login", broker.url, "u", "p", ca=ca)
                self.assertTrue(printed.startswith(
                    f"ERR broker unreachable: error sending request for url "
                    f"({broker.url}/v1/auth/login) \u2014 "), printed)
                self.assertIn("certificate", printed)
                self.assertEqual(broker.requests, [])

    def test_addresses_that_are_refused_before_sending(self):
        started = time.monotonic()
        cases = [
            ("http://192.0.2.1:9", "ERR broker unreachable: builder error \u2014 plain http is "
                                   "allowed only to a loopback host; use https"),
            ("http://broker.example", "ERR broker unreachable: builder error \u2014 plain http is "
                                      "allowed only to a loopback host; use https"),
            ("file:///etc", "ERR broker unreachable: builder error \u2014 URL scheme is not allowed"),
            ("ftp://127.0.0.1", "ERR broker unreachable: builder error \u2014 URL scheme is not "
                                "allowed"),
        ]
        for server, expected in cases:
            with self.subTest(server=server):
                self.assertEqual(probe("login", server, "u", "p"), expected)
        self.assertTrue(probe("login", "not a url", "u", "p").startswith(
            "ERR broker unreachable: builder error \u2014 "))
        self.assertLess(time.monotonic() - started, 8)  # nothing was dialled

    def test_plain_http_works_for_every_loopback_spelling(self):
        with TestBroker() as broker:
            broker.script("/v1/auth/login", Reply(401))
            for host in ("127.0.0.1", "localhost"):
                with self.subTest(host=host):
                    self.assertEqual(probe("login", f"http://{host}:{broker.port}", "u", "p"),
                                     "ERR invalid credentials")

    def test_the_ten_second_limit_covers_the_status_line_and_the_body(self):
        broker = TestBroker().start()
        try:
            broker.script("/v1/auth/login", Reply(stall_before_status=30))
            broker.script("/v1/sessions", Reply(200, body=SESSION, stall_mid_body=30))
            broker.script("/v1/sessions/s/refresh", Reply(200, body=SESSION, stall_mid_body=30))
            broker.script("/v1/release/recommended-version",
                          Reply(500, body=b"half of this", stall_mid_body=30))
            calls = {
                "before status": (("login", broker.url, "u", "p"),
                                  f"ERR broker unreachable: error sending request for url "
                                  f"({broker.url}/v1/auth/login) \u2014 Timeout was reached"),
                "success body": (("create-session", broker.url, "b"),
                                 "ERR broker error: decode session: request or response body "
                                 "error"),
                "refresh body": (("refresh", broker.url, "b", "s"),
                                 "ERR broker error: decode refresh: EOF while parsing a value "
                                 "at line 1 column 0"),
                "error body": (("recommended-version", broker.url),
                               "ERR broker rejected request: recommended-version http 500: "),
            }
            started = time.monotonic()
            running = {name: subprocess.Popen(probe_command(*args), stdout=subprocess.PIPE,
                                              text=True)
                       for name, (args, _) in calls.items()}
            for name, process in running.items():
                printed = process.communicate(timeout=25)[0].rstrip("\n")
                with self.subTest(case=name):
                    self.assertTrue(printed.startswith(calls[name][1]), printed)
            elapsed = time.monotonic() - started
            self.assertGreater(elapsed, 9)
            self.assertLess(elapsed, 25)
        finally:
            broker.stop()


if __name__ == "__main__":
    unittest.main()
