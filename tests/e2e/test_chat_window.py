"""Chat in a live session as a user meets it: Ctrl+Alt+Shift+C opens the chat window with the
support contact chosen and the contacts of the user's CSV file listed; messages typed and sent
with Ctrl+Enter (twice, the field keeping the keyboard), and one sent to another contact with
the Send button, arrive on channel 9 as the exact compact JSON; a message from the workspace shows up in the history; no chat text is
ever logged."""

import json
import os
import time
import unittest

from client_window import wait_for, wait_until_steady
from live_session import sign_in_to_session, start_live_session_pieces

LOCAL_SIZE = (1280, 1024)
CHAT_CHANNEL = 9
LIGHT = (251, 253, 251)
INK = (19, 33, 28)

# Window-relative points of the chat window at its first place (points are pixels here).
ADA_ROW = (110, 155)
COMPOSER = (413, 366)
SEND = (276, 404)
HISTORY = (range(256, 570), range(106, 330))
WINDOW_BODY = (range(70, 560, 10), range(90, 480, 10))

KEYS = ["type", "client_message_id", "text", "to", "to_display", "route", "sender_role",
        "audit_required"]


def text_pixels(shot, columns, rows):
    """Points of the area where text is drawn over the light window."""
    return sum(1 for y in rows for x in columns if sum(shot.pixel(x, y)) < 500)


class ChatWindowTest(unittest.TestCase):
    def setUp(self):
        start_live_session_pieces(self, LOCAL_SIZE)
        self.mux.abilities = {"chat"}
        contacts = os.path.join(self.client.folder, "contacts.csv")
        with open(contacts, "w") as f:
            f.write('Lovelace Ada, ADA@Corp.Test\n"not, an address\n')
        self.client.env["HOLLESMIRN_CHAT_CONTACTS_CSV"] = contacts
        self.client.env["HOLLESMIRN_CHAT_INTERNAL_DOMAINS"] = " @corp.test "

    def chat_payloads(self, count):
        self.assertTrue(self.mux.wait_for(
            lambda: len([f for (_, c, f) in self.mux.frames if c == CHAT_CHANNEL]) >= count, 10),
            "chat frames: %r\n%s" % (self.mux.frames_on(CHAT_CHANNEL), self.client.log()[-2000:]))
        return self.mux.frames_on(CHAT_CHANNEL)

    def assert_message(self, payload, text, to, to_display, route):
        message = json.loads(payload.decode("utf-8"))
        self.assertEqual(list(message), KEYS)
        self.assertRegex(message["client_message_id"], r"^native-\d{13}$")
        self.assertAlmostEqual(int(message["client_message_id"][7:]) / 1000, time.time(),
                               delta=60)
        self.assertEqual(message, {"type": "chat_message",
                                   "client_message_id": message["client_message_id"],
                                   "text": text, "to": to, "to_display": to_display,
                                   "route": route, "sender_role": "client",
                                   "audit_required": True})
        # Compact, in order, UTF-8 as it stands: what an independent writer makes of it.
        self.assertEqual(payload, json.dumps(message, separators=(",", ":"),
                                             ensure_ascii=False).encode("utf-8"))

    def test_messages_travel_both_ways_on_the_chat_channel(self):
        client = self.client.start()
        sign_in_to_session(self, client)

        client.hold_chord("ctrl+alt+shift", "c")
        self.assertTrue(wait_for(lambda: client.grab().has_colour(LIGHT, *WINDOW_BODY), 10),
                        "no chat window")

        # Support is chosen at first: typed text and Ctrl+Enter send to it.
        client.click(*COMPOSER)
        client.type_text("  hello from the desktop ")
        client.tap_keys("ctrl+Return")
        payloads = self.chat_payloads(1)
        self.assert_message(payloads[0], "hello from the desktop", "support@hollesmirn.example",
                            "Hollesmirn Support", "support")
        # The field keeps the keyboard after a send.
        client.type_text("and again")
        client.tap_keys("ctrl+Return")
        payloads = self.chat_payloads(2)
        self.assert_message(payloads[1], "and again", "support@hollesmirn.example",
                            "Hollesmirn Support", "support")

        # Another contact from the file, and the Send button.
        client.click(*ADA_ROW)
        client.click(*COMPOSER)
        client.type_text('Hi "Ada" \\ ok')
        client.click(*SEND)
        payloads = self.chat_payloads(3)
        self.assert_message(payloads[2], 'Hi "Ada" \\ ok', "ada@corp.test",
                            "Lovelace Ada", "internal")
        self.assertEqual(len(payloads), 3)

        # A message from the workspace adds a line to the history (the sent ones drawn).
        wait_until_steady(lambda: text_pixels(client.grab(), *HISTORY))
        before = text_pixels(client.grab(), *HISTORY)
        self.assertGreater(before, 0, "the sent messages are not in the history")
        self.mux.send(CHAT_CHANNEL, b'{"from":"agent","text":"Hi Ada, how can I help today?"}')
        self.assertTrue(wait_for(lambda: text_pixels(client.grab(), *HISTORY) > before + 100, 10),
                        "the received message is not shown")

        log = client.log()
        for text in ("hello from the desktop", "Ada\" \\", "how can I help"):
            self.assertNotIn(text, log)


if __name__ == "__main__":
    unittest.main()
