"""Wire messages through `hollesmirn-probe wire decode TYPE`: each payload on standard input
gives one line, "OK " with the value written back as compact JSON, or "ERR " with the error
text. Expected values are built here with Python's own json module, independent of the
client's codec."""

import subprocess
import unittest

from test_support import ABILITY_NAMES, PROBE, compact, probe_decode

CONTROL_NAMES = "one of `hello`, `welcome`, `ping`, `pong`, `disconnect`"


def preferences(**changes):
    value = {"header_mode": "visible", "transfer_drawer_auto_open": True,
             "transfer_drawer_auto_close_ms": 1200, "popout_first": False,
             "client_instruction": ""}
    value.update(changes)
    return value


def welcome_out(granted=(), ice=None, **changes):
    value = {"type": "welcome", "geometry": [1920, 1080], "channels": [0, 1],
             "abilities": {name: name in granted for name in ABILITY_NAMES},
             "encoder_preference": "zrle", "client_preferences": preferences()}
    value.update(changes)
    if ice:
        value["ice_servers"] = ice
    return "OK " + compact(value)


def welcome_in(**members):
    value = {"type": "welcome", "geometry": [1920, 1080], "channels": [0, 1]}
    value.update(members)
    return compact(value)


decode = probe_decode


PING = '{"type":"ping","n":7,"ts_us":5}'
HELD = '{"type":"ping","x":'  # a held member: the next character is column 20

# Syntax errors: reported with their position, before any field is looked at.
SYNTAX_CASES = [
    ("", "ERR EOF while parsing a value at line 1 column 0"),
    (HELD + "[1", "ERR EOF while parsing a list at line 1 column 21"),
    (HELD + "{", "ERR EOF while parsing an object at line 1 column 20"),
    (HELD + '"ab', "ERR EOF while parsing a string at line 1 column 22"),
    (HELD, "ERR EOF while parsing a value at line 1 column 19"),
    (HELD + '{"a" 1}}', "ERR expected `:` at line 1 column 25"),
    (HELD + "[1 2]}", "ERR expected `,` or `]` at line 1 column 23"),
    (HELD + '{"a":1 "b":2}}', "ERR expected `,` or `}` at line 1 column 27"),
    (HELD + "nul}", "ERR expected ident at line 1 column 23"),
    (HELD + "x}", "ERR expected value at line 1 column 20"),
    (HELD + "{1:2}}", "ERR key must be a string at line 1 column 21"),
    (HELD + '"\\x"}', "ERR invalid escape at line 1 column 22"),
    (HELD + "01}", "ERR invalid number at line 1 column 21"),
    (HELD + "1e999}", "ERR number out of range at line 1 column 24"),
    (HELD.encode() + b'"\xff"}', "ERR invalid unicode code point at line 1 column 22"),
    (HELD + '"a\tb"}',
     "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"),
    (HELD + '"\\ud800"}', "ERR lone leading surrogate in hex escape at line 1 column 27"),
    (HELD + '"\\u12"}', "ERR unexpected end of hex escape at line 1 column 25"),
    (HELD + "[1,]}", "ERR trailing comma at line 1 column 23"),
    (HELD + "[" * 127 + "]" * 127 + "}", "ERR recursion limit exceeded at line 1 column 146"),
    (PING + " \t\n", "OK " + PING),
    (PING + "x", "ERR trailing characters at line 1 column 32"),
    # The whole text is checked before the fields: trailing text wins over a bad field.
    ('{"type":"ping","n":"7"} x', "ERR trailing characters at line 1 column 25"),
]

# The tag and the shape of the message: errors of phase one carry a position.
TAG_CASES = [
    ('{"n":7,"ts_us":1,"type":"ping"}', 'OK {"type":"ping","n":7,"ts_us":1}'),
    ("[]", "ERR missing field `type` at line 1 column 2"),
    ('{"n":7}', "ERR missing field `type` at line 1 column 7"),
    ("5", "ERR invalid type: integer `5`, expected internally tagged enum ControlMsg"
          " at line 1 column 1"),
    ('"ping"', 'ERR invalid type: string "ping", expected internally tagged enum ControlMsg'
               " at line 1 column 6"),
    ('{"type":5}', "ERR invalid type: integer `5`, expected variant identifier"
                   " at line 1 column 9"),
    ('{"type":"Hello"}', "ERR unknown variant `Hello`, expected " + CONTROL_NAMES +
                         " at line 1 column 15"),
    ('["PING",7,1]', "ERR unknown variant `PING`, expected " + CONTROL_NAMES +
                     " at line 1 column 7"),
    ('{"type":"disconnect","reason":"busy","type":"disconnect"}',
     "ERR duplicate field `type` at line 1 column 43"),
]

# Fields, built in phase two: no position.
FIELD_CASES = [
    ('{"type":"pong","ts_us":5,"n":9,"extra":[1,{}]}', 'OK {"type":"pong","n":9,"ts_us":5}'),
    ('{"type":"ping","n":7,"x":1,"x":2,"ts_us":1}', 'OK {"type":"ping","n":7,"ts_us":1}'),
    ('{"type":"ping","n":7,"n":8,"ts_us":1}', "ERR duplicate field `n`"),
    ('{"type":"ping","n":"7","ts_us":1}', 'ERR invalid type: string "7", expected u64'),
    ('{"type":"ping","n":-1,"ts_us":1}', "ERR invalid value: integer `-1`, expected u64"),
    ('{"type":"ping","n":-0,"ts_us":1}', "ERR invalid type: floating point `-0.0`, expected u64"),
    ('{"type":"ping","n":18446744073709551616,"ts_us":1}',
     "ERR invalid type: floating point `1.8446744073709552e19`, expected u64"),
    ('{"type":"ping","n":0,"ts_us":18446744073709551615}',
     'OK {"type":"ping","n":0,"ts_us":18446744073709551615}'),
    ('{"type":"ping","ts_us":1}', "ERR missing field `n`"),
    ('["ping",7,1]', 'OK {"type":"ping","n":7,"ts_us":1}'),
    ('["ping",7]', "ERR invalid length 1, expected struct variant ControlMsg::Ping with 2 elements"),
    ('["disconnect","a","b"]', "ERR invalid length 2, expected 1 element in sequence"),
    ('{"type":"disconnect"}', "ERR missing field `reason`"),
    ('{"type":"disconnect","reason":"\\u0001/\\u00e9"}',
     'OK {"type":"disconnect","reason":"\\u0001/é"}'),
    ('{"type":"hello","sid":"S","cap":"C","ver":1}',
     "OK " + compact({"type": "hello", "sid": "S", "cap": "C", "ver": 1,
                      "encoder_preference": "zrle", "client_preferences": preferences()})),
    ('["hello","S","C",2,"av1",["hidden"]]',
     "OK " + compact({"type": "hello", "sid": "S", "cap": "C", "ver": 2,
                      "encoder_preference": "av1",
                      "client_preferences": preferences(header_mode="hidden")})),
    ('["hello","S"]', "ERR invalid length 1, expected struct variant ControlMsg::Hello with 5 elements"),
    ('["hello","S","C",1,"zrle",{},5]', "ERR invalid length 6, expected 5 elements in sequence"),
    ('{"type":"hello","sid":"S"}', "ERR missing field `cap`"),
    ('{"type":"hello","sid":null,"cap":"C","ver":1}', "ERR invalid type: null, expected a string"),
    ('{"type":"hello","sid":"S","cap":"C","ver":256}', "ERR invalid value: integer `256`, expected u8"),
    ('{"type":"hello","sid":"S","cap":"C","ver":1.0}',
     "ERR invalid type: floating point `1.0`, expected u8"),
    ('{"type":"hello","sid":"S","cap":"C","ver":1,"encoder_preference":"vp9"}',
     "ERR unknown variant `vp9`, expected one of `zrle`, `h264`, `av1`"),
    ('{"type":"hello","sid":"S","cap":"C","ver":1,"encoder_preference":{"h264":{}}}',
     "OK " + compact({"type": "hello", "sid": "S", "cap": "C", "ver": 1,
                      "encoder_preference": "h264", "client_preferences": preferences()})),
    ('{"type":"hello","sid":"S","cap":"C","ver":1,"encoder_preference":7}',
     "ERR invalid type: integer `7`, expected string or map"),
]

WELCOME_CASES = [
    (welcome_in(), welcome_out()),
    (welcome_in(ice_servers=[]), welcome_out()),
    ('["welcome",[1920,1080],[0,1]]', welcome_out()),
    ('{"type":"welcome","channels":[]}', "ERR missing field `geometry`"),
    ('{"type":"welcome","geometry":[1,2]}', "ERR missing field `channels`"),
    (welcome_in(geometry=[1920, 1080, 1], channels=[]),
     "ERR invalid length 3, expected 2 elements in sequence"),
    (welcome_in(geometry=[1920]), "ERR invalid length 1, expected a tuple of size 2"),
    (welcome_in(geometry=5), "ERR invalid type: integer `5`, expected a tuple of size 2"),
    (welcome_in(geometry=[4294967296, 1]), "ERR invalid value: integer `4294967296`, expected u32"),
    (welcome_in(channels=5), "ERR invalid type: integer `5`, expected a sequence"),
    (welcome_in(channels=[256]), "ERR invalid value: integer `256`, expected u8"),
    # Abilities.
    (welcome_in(abilities={"print": True, "chat": True, "printer": True}),
     welcome_out(granted=("print", "chat"))),
    (welcome_in(abilities=[True, False, True]),
     welcome_out(granted=("print", "clipboard_paste_in"))),
    (welcome_in(abilities=[False] * 27), "ERR invalid length 27, expected 26 elements in sequence"),
    (welcome_in(abilities={"print": 1}), "ERR invalid type: integer `1`, expected a boolean"),
    (welcome_in(abilities={"print": None}), "ERR invalid type: null, expected a boolean"),
    (welcome_in(abilities=None), "ERR invalid type: null, expected struct Abilities"),
    ('{"type":"welcome","geometry":[1,2],"channels":[],"abilities":{"chat":true,"chat":true}}',
     "ERR duplicate field `chat`"),
    # Client preferences.
    (welcome_in(client_preferences={}), welcome_out()),
    (welcome_in(client_preferences=[]), welcome_out()),
    (welcome_in(client_preferences={"header_mode": {"hidden": None}}),
     welcome_out(client_preferences=preferences(header_mode="hidden"))),
    (welcome_in(client_preferences={"header_mode": "Compact"}),
     "ERR unknown variant `Compact`, expected one of `visible`, `compact`, `hidden`"),
    (welcome_in(client_preferences={"transfer_drawer_auto_close_ms": -1}),
     "ERR invalid value: integer `-1`, expected u64"),
    (welcome_in(client_preferences={"client_instruction": None}),
     "ERR invalid type: null, expected a string"),
    (welcome_in(client_preferences=["visible", True, 1, False, "", 0]),
     "ERR invalid length 6, expected 5 elements in sequence"),
    # ICE servers.
    (welcome_in(ice_servers=[{"credentialType": "oauth", "expiresAtUnix": 5}]),
     welcome_out(ice=[{"credential_type": "oauth", "expires_at_unix": 5}])),
    (welcome_in(ice_servers=[{"credential_type": "password", "username": None}]),
     welcome_out(ice=[{}])),
    (welcome_in(ice_servers=[{"urls": "stun:a"}]),
     'ERR invalid type: string "stun:a", expected a sequence'),
    (welcome_in(ice_servers=[{"credential_type": "token"}]),
     "ERR unknown variant `token`, expected `password` or `oauth`"),
    (welcome_in(ice_servers=[{"credentialType": "oauth", "credential_type": "oauth"}]),
     "ERR duplicate field `credential_type`"),
    (welcome_in(ice_servers={}), "ERR invalid type: map, expected a sequence"),
    (welcome_in(ice_servers=[5]),
     "ERR invalid type: integer `5`, expected struct WebRtcIceServerConfig"),
]


class WireDecodeTest(unittest.TestCase):
    def check(self, kind, cases):
        for payload, expected in cases:
            with self.subTest(payload=payload[:80]):
                self.assertEqual(decode(kind, payload), expected)

    def test_syntax_errors_and_positions(self):
        self.check("control", SYNTAX_CASES)

    def test_tag_and_message_shape(self):
        self.check("control", TAG_CASES)

    def test_message_fields(self):
        self.check("control", FIELD_CASES)

    def test_welcome_and_its_records(self):
        self.check("control", WELCOME_CASES)

    def test_a_million_nested_brackets_stop_at_the_limit(self):
        # Members held by a tagged message count their nesting; the reader stops cleanly.
        deep = HELD + "[" * 1_000_000 + "]" * 1_000_000 + "}"
        self.assertEqual(decode("control", deep),
                         "ERR recursion limit exceeded at line 1 column 146")

    def test_unknown_type_is_refused(self):
        done = subprocess.run([PROBE, "wire", "decode", "nonsense"], input=b"{}",
                              capture_output=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    unittest.main()
