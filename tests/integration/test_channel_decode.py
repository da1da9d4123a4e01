"""Side-channel messages (file, clipboard, printer) through `hollesmirn-probe wire decode
TYPE`: one payload on standard input, one line out, "OK " and the value written back as
compact JSON or "ERR " and the error text. Messages and their expected compact form are
built here with Python's own json module, independent of the client's codec."""

import base64
import json
import random
import unittest

from test_support import compact, probe_decode

FILE_KINDS = ("offer-upload", "offer-download", "accept", "reject", "chunk", "ack",
              "complete")
FILE_NAMES = "one of " + ", ".join(f"`{k}`" for k in FILE_KINDS)
PRINTER_OPS = ("announce", "job-request", "job-chunk", "job-accepted", "job-done",
               "job-error")
PRINTER_NAMES = "one of " + ", ".join(f"`{k}`" for k in PRINTER_OPS)
MIMES = ("application/pdf", "application/postscript", "application/vnd.cups-raw",
         "image/png", "image/jpeg", "image/urf")


def decode(kind, payload):
    return probe_decode(kind, payload, timeout=120)


def scrambled(members, rng):
    """The same object with its members shuffled and blanks between the tokens."""
    items = list(members.items())
    rng.shuffle(items)
    blank = lambda: rng.choice(["", " ", "\n", "\t ", "\r\n"])
    parts = [blank() + json.dumps(k, ensure_ascii=rng.random() < 0.5) + blank() + ":" +
             blank() + json.dumps(v, ensure_ascii=False) + blank() for k, v in items]
    return "{" + ",".join(parts) + "}"


def random_text(rng):
    alphabet = "abc XYZ-_./\"\\é€\U0001F600\u0001\u001f\u007f\n\t"
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 12)))


def random_file_msg(rng):
    kind = rng.choice(FILE_KINDS)
    msg = {"kind": kind, "transfer_id": random_text(rng)}
    if kind.startswith("offer-"):
        msg.update(filename=random_text(rng), size=rng.choice([0, 1, 2**64 - 1,
                                                               rng.randrange(2**64)]),
                   sha256=random_text(rng))
    elif kind == "reject":
        msg["reason"] = random_text(rng)
    elif kind == "chunk":
        msg["seq"] = rng.choice([0, 2**32 - 1, rng.randrange(2**32)])
        msg["data"] = [rng.randrange(256) for _ in range(rng.choice([0, 1, 63, 64, 700]))]
    elif kind == "ack":
        msg["seq"] = rng.randrange(2**32)
    elif kind == "complete":
        msg["success"] = rng.random() < 0.5
        if rng.random() < 0.5:
            msg["reason"] = random_text(rng)
    return msg


class FileMessagesTest(unittest.TestCase):
    def test_random_messages_in_any_layout_come_back_compact(self):
        rng = random.Random(7)
        for _ in range(60):
            msg = random_file_msg(rng)
            with self.subTest(msg=msg):
                self.assertEqual(decode("file", scrambled(msg, rng)), "OK " + compact(msg))

    def test_error_texts(self):
        cases = [
            ('{"kind":"cancel","transfer_id":"t"}',
             f"ERR unknown variant `cancel`, expected {FILE_NAMES} at line 1 column 16"),
            ('{"kind":"reject","transfer_id":"t"}', "ERR missing field `reason`"),
            ('{"kind":"chunk","transfer_id":"t","seq":0,"data":"AAEC"}',
             'ERR invalid type: string "AAEC", expected a sequence'),
            ('{"kind":"chunk","transfer_id":"t","seq":0,"data":[1,256]}',
             "ERR invalid value: integer `256`, expected u8"),
            ('{"kind":"ack","transfer_id":"t","seq":4294967296}',
             "ERR invalid value: integer `4294967296`, expected u32"),
            ('["ack","t"]', "ERR invalid length 1, expected struct variant FileMsg::Ack with 2 elements"),
            ('["complete","t",true]', 'OK {"kind":"complete","transfer_id":"t","success":true}'),
        ]
        for payload, expected in cases:
            with self.subTest(payload=payload):
                self.assertEqual(decode("file", payload), expected)

    def test_a_16_mib_chunk_comes_back_unchanged(self):
        rng = random.Random(16)
        msg = {"kind": "chunk", "transfer_id": "big", "seq": 3,
               "data": list(rng.randbytes(16 * 1024 * 1024))}
        text = compact(msg)
        self.assertEqual(decode("file", text), "OK " + text)


class ClipboardMessagesTest(unittest.TestCase):
    def test_envelopes_carry_their_base64_text_unchanged(self):
        rng = random.Random(3)
        for kind in ("text", "png", "text", "png"):
            b64 = base64.b64encode(rng.randbytes(rng.randrange(0, 40))).decode()
            env = {"kind": kind, "bytes": b64}
            self.assertEqual(decode("clipboard", scrambled(dict(env, extra=[1]), rng)),
                             "OK " + compact(env))
        self.assertEqual(decode("clipboard", '{"kind":"text","bytes":"not base64!"}'),
                         'OK {"kind":"text","bytes":"not base64!"}')

    def test_other_kinds_fail(self):
        cases = [
            ('{"kind":"format-list","clipboard_id":"clipfiles-1","sequence":1,"files":[]}',
             "ERR unknown variant `format-list`, expected `text` or `png` at line 1 column 21"),
            ('{"kind":"text"}', "ERR missing field `bytes`"),
            ('{"kind":"png","bytes":[1]}', "ERR invalid type: sequence, expected a string"),
        ]
        for payload, expected in cases:
            with self.subTest(payload=payload):
                self.assertEqual(decode("clipboard", payload), expected)


def printer(rng, **changes):
    value = {"id": "p" + str(rng.randrange(1000)), "display_name": random_text(rng),
             "make_model": random_text(rng), "color": rng.random() < 0.5,
             "duplex": rng.random() < 0.5,
             "mime_supported": rng.sample(MIMES, rng.randrange(0, len(MIMES) + 1))}
    value.update(changes)
    return value


class PrinterFramesTest(unittest.TestCase):
    def test_frames_come_back_with_defaults_omitted(self):
        rng = random.Random(5)
        frames = [
            ({"op": "announce", "seq": 1, "printers": [printer(rng) for _ in range(64)]}, None),
            ({"op": "job-request", "job_id": "j", "printer_id": "p", "mime_type": "image/urf",
              "total_bytes": None, "title": "", "options": {}},
             {"op": "job-request", "job_id": "j", "printer_id": "p", "mime_type": "image/urf",
              "options": {"duplex": False, "color": False, "copies": 0}}),
            ({"op": "job-request", "job_id": "j", "printer_id": "p",
              "mime_type": "application/pdf", "total_bytes": 0, "title": "T",
              "options": {"duplex": True, "color": True, "copies": 2, "media_size": "A4"}}, None),
            ({"op": "job-chunk", "job_id": "j", "seq": 9, "data_b64": "QUJD"},
             {"op": "job-chunk", "job_id": "j", "seq": 9, "data_b64": "QUJD", "last": False}),
            ({"op": "job-done", "job_id": "j", "pages": None, "bytes": 12},
             {"op": "job-done", "job_id": "j", "bytes": 12}),
            ({"op": "job-error", "job_id": "j", "message": random_text(rng)}, None),
        ]
        for frame, expected in frames:
            with self.subTest(op=frame["op"]):
                self.assertEqual(decode("printer", scrambled(frame, rng)),
                                 "OK " + compact(expected or frame))

    def test_limits_and_reader_errors(self):
        rng = random.Random(6)
        announce = lambda printers: compact({"op": "announce", "seq": 1, "printers": printers})
        chunk = lambda size: compact({"op": "job-chunk", "job_id": "j", "seq": 0,
                                      "data_b64": "A" * size, "last": True})
        cases = [
            (announce([printer(rng) for _ in range(65)]),
             "ERR printer rejected: printer: too many printers in one announce"),
            (announce([printer(rng, id="€" * 43)]),
             "ERR printer rejected: printer: id missing or too long"),
            (announce([printer(rng, mime_supported=["application/pdf; q=1"])]),
             "ERR printer rejected: printer: unsupported mime in announce"),
            (compact({"op": "job-request", "job_id": "j", "printer_id": "p",
                      "mime_type": "IMAGE/PNG", "options": {}}),
             "ERR printer rejected: printer: job requests unsupported mime"),
            (chunk(16 * 1024 * 1024 + 1), "ERR printer rejected: printer: chunk too large"),
            ('{"op":"job-accepted"}', "ERR printer parse: missing field `job_id`"),
            ('{"op":"Announce","seq":1,"printers":[]}',
             f"ERR printer parse: unknown variant `Announce`, expected {PRINTER_NAMES} "
             "at line 1 column 16"),
            ('{"op":"job-accepted","job_id":"j"}x',
             "ERR printer parse: trailing characters at line 1 column 35"),
        ]
        for payload, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(decode("printer", payload), expected)
        text = chunk(16 * 1024 * 1024)
        self.assertEqual(decode("printer", text), "OK " + text)


if __name__ == "__main__":
    unittest.main()
