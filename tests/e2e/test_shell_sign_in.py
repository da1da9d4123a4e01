"""Signing in against the scriptable broker: Connect shows the connecting screen with the
address as sent, and a refused password brings the form back with its error line; on an X11
desktop and on a Wayland one."""

import json
import time
import unittest

from client_window import WAYLAND, X11, ClientWindow, desktop_of
from test_broker import Reply, TestBroker
from test_support import (BRAND, CONNECT_BUTTON, CONNECT_BUTTON_EDGE, DANGER, LIGHT, PASSWORD,
                          PASSWORD_FIELD, USERNAME_FIELD, screenshot_path)


class ShellSignInTest(unittest.TestCase):
    DESKTOP = X11

    def setUp(self):
        self.broker = TestBroker().start()
        self.addCleanup(self.broker.stop)
        self.desktop = desktop_of(self.DESKTOP).__enter__()
        self.addCleanup(self.desktop.__exit__)
        self.client = ClientWindow(self.desktop,
                                   env={"HOLLESMIRN_BROKER_URL": self.broker.url})
        self.addCleanup(self.client.stop)

    def login_requests(self):
        return [r for r in self.broker.requests if r.path == "/v1/auth/login"]

    def test_refused_password_returns_to_the_form_with_the_error(self):
        self.broker.script("/v1/auth/login",
                           Reply(401, body=b'{"error":"invalid credentials"}', delay=2.5))
        client = self.client.start()
        client.click(*USERNAME_FIELD)
        client.type_text("ada")
        client.click(*PASSWORD_FIELD)
        client.type_text(PASSWORD)
        client.click(*CONNECT_BUTTON)
        client.move_pointer(10, 680)  # off the button, so it shows its own fill again

        # The connecting screen while the broker takes its time.
        connecting = client.grab_when(lambda shot: shot.pixel(*CONNECT_BUTTON_EDGE) == LIGHT)
        client.screenshot(screenshot_path("shell-connecting-%s.png" % self.DESKTOP))
        self.assertEqual(connecting.pixel(*CONNECT_BUTTON_EDGE), LIGHT, "the form is gone")
        self.assertTrue(connecting.has_colour(BRAND, range(235, 265), range(60, 460)),
                        "title of the connecting screen")

        deadline = time.monotonic() + 15
        while not self.login_requests() and time.monotonic() < deadline:
            time.sleep(0.1)
        requests = self.login_requests()
        self.assertEqual(len(requests), 1)
        body = json.loads(requests[0].body)
        self.assertEqual(body.get("username"), "ada", "typed user name reached the broker")
        self.assertEqual(body.get("password"), PASSWORD, "typed password reached the broker")

        # After the 401: the form again, with the error line in the danger colour.
        refused = client.grab_when(lambda shot: shot.has_colour(
            DANGER, range(560, 600), range(60, 460)))
        client.screenshot(screenshot_path("shell-refused-%s.png" % self.DESKTOP))
        self.assertEqual(refused.pixel(*CONNECT_BUTTON_EDGE), BRAND, "form is back")
        self.assertTrue(refused.has_colour(DANGER, range(560, 600), range(60, 460)),
                        "error line under Connect")

        self.assertEqual(client.close(), 0, client.log())
        self.assertNotIn(PASSWORD, client.log(), "the password is never logged")


class ShellSignInOnWaylandTest(ShellSignInTest):
    DESKTOP = WAYLAND


if __name__ == "__main__":
    unittest.main()
