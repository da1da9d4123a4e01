"""The screens between sign-in and session against the scriptable broker: the second factor
with its attempt limit, the admin-passkey screen opening the console through xdg-open, and
a password reset through its three steps."""

import json
import os
import stat
import tempfile
import unittest

from client_window import ClientWindow, DesktopWithWindowManager
from test_broker import Reply, TestBroker, wait_until
from test_support import (BRAND, CONNECT_BUTTON, CONNECT_BUTTON_EDGE, DANGER, FORGOT_PASSWORD,
                          LIGHT, PASSWORD, PASSWORD_FIELD, RESET_FIRST_FIELD, RESET_SECOND_FIELD,
                          RESET_STEP_BUTTON, RESET_USERNAME_FIELD, USERNAME_FIELD,
                          screenshot_path)

ACCENT = (21, 85, 61)
COLUMN = range(60, 460)

# Window-relative points of the 520 x 700 compact window.
CODE_FIELD = (260, 305)
VERIFY_BUTTON = (260, 365)
VERIFY_ERROR_ROWS = range(398, 420)
OPEN_CONSOLE_BUTTON = (260, 383)  # under the two-line title of the registration stage
ANSWER_STEP_BUTTON = (260, 359)
FORM_LINE_ROWS = range(570, 640)
BUTTON_EDGE_X = 100

NEW_PASSWORD = "n3w-Passw\u00f6rd!"
CONSOLE_URL = "https://admin.example.test/console?tenant=7"


def totp_required(challenge):
    return Reply(200, body=json.dumps({"stage": "totp-required",
                                       "challenge": challenge}).encode())


class ScreensTest(unittest.TestCase):
    def setUp(self):
        self.broker = TestBroker().start()
        self.addCleanup(self.broker.stop)
        self.desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(self.desktop.__exit__)
        self.tools = tempfile.mkdtemp(prefix="hollesmirn-tools-")
        self.opened_path = os.path.join(self.tools, "opened")
        self.add_fake_xdg_open()
        self.client = ClientWindow(self.desktop.display, env={
            "HOLLESMIRN_BROKER_URL": self.broker.url,
            "HOLLESMIRN_ADMIN_CONSOLE_URL": CONSOLE_URL,
            "PATH": self.tools + os.pathsep + os.environ.get("PATH", ""),
        })
        self.addCleanup(self.client.stop)

    def add_fake_xdg_open(self):
        # No browser can run here: the opener only records what it was asked to open.
        script = os.path.join(self.tools, "xdg-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$(dirname "$0")/opened"\n')
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)

    def requests_to(self, path):
        return [r for r in self.broker.requests if r.path == path]

    def wait_for_requests(self, path, count, timeout=15):
        self.assertTrue(wait_until(lambda: len(self.requests_to(path)) >= count, timeout),
                        f"{count} request(s) to {path}")

    def wait_for_step(self, client, button, gone=None):
        """Waits until the step whose button fills `button` is drawn (and, when given, the
        button of the step before no longer fills `gone`): a loaded machine can take longer
        than the fixed pause to show it."""
        def shown():
            shot = client.grab()
            return (shot.pixel(BUTTON_EDGE_X, button[1]) == BRAND and
                    (gone is None or shot.pixel(BUTTON_EDGE_X, gone[1]) != BRAND))
        self.assertTrue(wait_until(shown, 15), f"the step with its button at {button}")

    def sign_in(self, client):
        client.click(*USERNAME_FIELD)
        client.type_text("ada")
        client.click(*PASSWORD_FIELD)
        client.type_text(PASSWORD)
        client.click(*CONNECT_BUTTON)

    def enter_code(self, client, typed):
        self.wait_for_step(client, VERIFY_BUTTON)
        client.click(*CODE_FIELD)
        client.type_text(typed)
        client.click(*VERIFY_BUTTON)
        client.move_pointer(10, 680)

    def test_second_factor_limits_attempts_then_signs_in_with_the_token(self):
        self.broker.script("/v1/auth/login", totp_required("ch-1"))
        self.broker.script("/v1/auth/login/totp",
                           *[Reply(401, body=b'{"error":"bad code"}')] * 5,
                           Reply(200, body=b'{"bearer":"B-2fa"}'))
        self.broker.script("/v1/sessions", Reply(503, body=b"not here", delay=3.0))
        client = self.client.start()
        self.sign_in(client)
        self.wait_for_requests("/v1/auth/login", 1)

        for attempt in range(1, 5):
            self.enter_code(client, f"12-34 5{attempt}x9")
            self.wait_for_requests("/v1/auth/login/totp", attempt)
            # Verify clears the last error line; the answer brings the next one.
            shot = client.grab_when(lambda shot: shot.has_colour(
                DANGER, VERIFY_ERROR_ROWS, COLUMN) and shot.pixel(100, VERIFY_BUTTON[1]) == BRAND)
            self.assertTrue(shot.has_colour(DANGER, VERIFY_ERROR_ROWS, COLUMN),
                            f"rejection {attempt} shows its error line")
            self.assertEqual(shot.pixel(100, VERIFY_BUTTON[1]), BRAND, "still the code screen")
        client.screenshot(screenshot_path("two-factor-rejected.png"))
        codes = [json.loads(r.body) for r in self.requests_to("/v1/auth/login/totp")]
        self.assertEqual(codes, [{"challenge": "ch-1", "code": f"12345{n}"} for n in range(1, 5)],
                         "only the six digits are sent")

        self.enter_code(client, "555555")
        self.wait_for_requests("/v1/auth/login/totp", 5)
        back = client.grab_when(lambda shot: shot.pixel(*CONNECT_BUTTON_EDGE) == BRAND and
                                shot.has_colour(DANGER, FORM_LINE_ROWS, COLUMN))
        client.screenshot(screenshot_path("two-factor-too-many.png"))
        self.assertEqual(back.pixel(*CONNECT_BUTTON_EDGE), BRAND, "the sign-in form is back")
        self.assertTrue(back.has_colour(DANGER, FORM_LINE_ROWS, COLUMN), "with its error line")

        self.sign_in(client)
        self.wait_for_requests("/v1/auth/login", 2)
        self.enter_code(client, "246810")
        self.wait_for_requests("/v1/sessions", 1)
        session = self.requests_to("/v1/sessions")[0]
        self.assertEqual(session.header("Authorization"), ["Bearer B-2fa"])
        self.assertEqual(len(self.requests_to("/v1/auth/login")), 2,
                         "the token sign-in skips the password step")
        connecting = client.grab_when(lambda shot: shot.pixel(*CONNECT_BUTTON_EDGE) == LIGHT)
        self.assertEqual(connecting.pixel(*CONNECT_BUTTON_EDGE), LIGHT, "connecting screen")

        self.assertEqual(client.close(), 0, client.log())
        log = client.log()
        for secret in (PASSWORD, "246810", "123451", "B-2fa"):
            self.assertNotIn(secret, log)

    def test_admin_passkey_screen_opens_the_console_in_the_browser(self):
        self.broker.script("/v1/auth/login",
                           Reply(200, body=b'{"stage":"admin-passkey-registration-required"}'))
        client = self.client.start()
        self.sign_in(client)
        self.wait_for_requests("/v1/auth/login", 1)
        self.wait_for_step(client, OPEN_CONSOLE_BUTTON)
        client.click(*OPEN_CONSOLE_BUTTON)
        client.screenshot(screenshot_path("admin-passkey.png"))
        self.assertTrue(wait_until(lambda: os.path.exists(self.opened_path), 10),
                        "xdg-open was started")
        with open(self.opened_path) as f:
            self.assertEqual(f.read(), CONSOLE_URL + "\n", "with the address as its one argument")
        self.assertEqual(client.close(), 0, client.log())

    def test_password_reset_through_three_steps_ends_on_the_sign_in_form(self):
        self.broker.script("/v1/auth/password-reset/questions", Reply(200, body=json.dumps({
            "challenge": "pc", "questions": [{"id": "q1", "prompt": "First pet?"}]}).encode()))
        self.broker.script("/v1/auth/password-reset/verify",
                           Reply(200, body=b'{"reset_token":"RT-1"}'))
        self.broker.script("/v1/auth/password-reset/complete", Reply(204))
        client = self.client.start()
        client.click(*FORGOT_PASSWORD)
        client.click(*RESET_USERNAME_FIELD)
        client.type_text(" ada ")
        client.click(*RESET_STEP_BUTTON)
        self.wait_for_requests("/v1/auth/password-reset/questions", 1)
        self.wait_for_step(client, ANSWER_STEP_BUTTON, gone=RESET_STEP_BUTTON)
        client.click(*RESET_FIRST_FIELD)
        client.type_text(" Rex ")
        client.click(*ANSWER_STEP_BUTTON)
        self.wait_for_requests("/v1/auth/password-reset/verify", 1)
        self.wait_for_step(client, RESET_STEP_BUTTON, gone=ANSWER_STEP_BUTTON)
        client.click(*RESET_FIRST_FIELD)
        client.type_text(NEW_PASSWORD)
        client.click(*RESET_SECOND_FIELD)
        client.type_text(NEW_PASSWORD)
        client.click(*RESET_STEP_BUTTON)
        client.move_pointer(10, 680)
        self.wait_for_requests("/v1/auth/password-reset/complete", 1)

        def body(path):
            return json.loads(self.requests_to(path)[0].body)
        self.assertEqual(body("/v1/auth/password-reset/questions")["username"], "ada")
        self.assertEqual(body("/v1/auth/password-reset/verify"),
                         {"challenge": "pc", "answers": [{"id": "q1", "answer": "Rex"}]})
        self.assertEqual(body("/v1/auth/password-reset/complete"),
                         {"reset_token": "RT-1", "new_password": NEW_PASSWORD})

        done = client.grab_when(lambda shot: shot.pixel(*CONNECT_BUTTON_EDGE) == BRAND and
                                shot.has_colour(ACCENT, FORM_LINE_ROWS, COLUMN))
        client.screenshot(screenshot_path("password-reset-done.png"))
        self.assertEqual(done.pixel(*CONNECT_BUTTON_EDGE), BRAND, "the sign-in form")
        self.assertTrue(done.has_colour(ACCENT, FORM_LINE_ROWS, COLUMN), "with its info line")
        self.assertFalse(done.has_colour(DANGER, FORM_LINE_ROWS, COLUMN), "and no error")
        self.assertEqual(client.close(), 0, client.log())
        self.assertNotIn(NEW_PASSWORD, client.log())


if __name__ == "__main__":
    unittest.main()
