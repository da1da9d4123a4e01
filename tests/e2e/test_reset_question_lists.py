"""The password-reset window against a broker that sends more questions than a person can
answer, through the real window (Xvfb + openbox): 300,000 questions (a 14 MB answer) are refused
on the first step with the error line, and the window still answers; the next answer's few dozen
questions are all answered with the keyboard, the page scrolled as the caret goes, and verified
with every answer."""

import json
import unittest

from client_window import ClientWindow, DesktopWithWindowManager, wait_for
from test_broker import Reply, TestBroker, wait_until
from test_support import (BRAND, DANGER, FORGOT_PASSWORD, RESET_FIRST_FIELD, RESET_STEP_BUTTON,
                          RESET_USERNAME_FIELD, screenshot_path)

COLUMN = range(60, 460)
# Window-relative places of the 520 x 700 compact window.
ERROR_ROWS = range(440, 500)
BUTTON_EDGE_X = 100
QUESTIONS_PATH = "/v1/auth/password-reset/questions"
VERIFY_PATH = "/v1/auth/password-reset/verify"
ANSWERABLE = 30


def questions_answer(count):
    return json.dumps({"challenge": "pc", "questions": [
        {"id": "q%d" % i, "prompt": "Question %d?" % i}
        for i in range(count)]}).encode()


class ResetQuestionLists(unittest.TestCase):
    def setUp(self):
        self.broker = TestBroker().start()
        self.addCleanup(self.broker.stop)
        desktop = DesktopWithWindowManager().__enter__()
        self.addCleanup(desktop.__exit__)
        self.client = ClientWindow(desktop.display, env={"HOLLESMIRN_BROKER_URL": self.broker.url})
        self.addCleanup(self.client.stop)

    def requests_to(self, path):
        return [r for r in self.broker.requests if r.path == path]

    def test_a_list_no_one_can_answer_is_refused_and_a_few_dozen_are_answered(self):
        flood = questions_answer(300_000)
        self.assertGreater(len(flood), 12_000_000)
        self.broker.script(QUESTIONS_PATH, Reply(200, body=flood),
                           Reply(200, body=questions_answer(ANSWERABLE)))
        self.broker.script(VERIFY_PATH, Reply(200, body=b'{"reset_token":"RT-1"}'))
        client = self.client.start()
        client.click(*FORGOT_PASSWORD)
        client.click(*RESET_USERNAME_FIELD)
        client.type_text("ada")
        client.click(*RESET_STEP_BUTTON)
        client.move_pointer(10, 680)
        self.assertTrue(wait_until(lambda: len(self.requests_to(QUESTIONS_PATH)) == 1, 15))

        # Refused where it arrived: the first step stays, with the error line under its button.
        refused = client.grab_when(lambda shot: shot.has_colour(DANGER, ERROR_ROWS, COLUMN), 30)
        client.screenshot(screenshot_path("reset-questions-refused.png"))
        self.assertTrue(refused.has_colour(DANGER, ERROR_ROWS, COLUMN), client.log()[-2000:])
        self.assertEqual(refused.pixel(BUTTON_EDGE_X, RESET_STEP_BUTTON[1]), BRAND,
                         "the Continue button of the first step")

        # The window answers at once: Continue again, and the next list is taken.
        client.click(*RESET_STEP_BUTTON)
        self.assertTrue(wait_until(lambda: len(self.requests_to(QUESTIONS_PATH)) == 2, 15))
        self.assertTrue(wait_for(lambda: client.grab().pixel(
            BUTTON_EDGE_X, RESET_STEP_BUTTON[1]) != BRAND, 15), "no answer step")
        client.screenshot(screenshot_path("reset-questions-answerable.png"))

        # The first answer field sits under the header and the first prompt; Tab goes through
        # every other one and then to "Verify answers", which Space presses.
        client.click(*RESET_FIRST_FIELD)
        for i in range(ANSWERABLE):
            client.type_text("answer %d" % i)
            client.keys("key", "Tab")
        client.keys("key", "space")
        self.assertTrue(wait_until(lambda: self.requests_to(VERIFY_PATH), 15),
                        "no verify request: " + client.log()[-2000:])
        sent = json.loads(self.requests_to(VERIFY_PATH)[0].body)
        self.assertEqual(sent, {"challenge": "pc", "answers": [
            {"id": "q%d" % i, "answer": "answer %d" % i} for i in range(ANSWERABLE)]})
        self.assertEqual(client.close(), 0, client.log())


if __name__ == "__main__":
    unittest.main()
