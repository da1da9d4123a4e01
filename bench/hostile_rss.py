#!/usr/bin/env python3
"""Peak resident memory of the desktop program while a hostile workspace tries to fill it. A
measurement, not a test.

Each case runs in a live session of its own (tests/fixtures: a real Xvnc desktop behind the
test multiplexer, the demo broker, a local Xvfb with openbox, the client on it), so each
process's peak (VmHWM) belongs to one case. The idle size (VmRSS) is read once the session
has settled; the case is played; the peak is read once the client has dealt with it.

    print-hoard  8 print jobs of 96 MiB opened and never finished (a private cupsd holds the
                 printers); done when a ninth job is refused
    png-bomb     a 16384 x 16384 PNG (a few tens of kilobytes) on the clipboard channel; done
                 when a text envelope sent after it is on the local clipboard
    audio-flood  80 audio frames of 16 MiB while the player (paplay on a private PulseAudio)
                 is stopped with SIGSTOP; done a few seconds after the last frame went out
    finished-downloads  3000 downloads of one byte with 64 KiB names, offered, sent and
                 completed; done when a short-named download sent after them is saved
    unknown-acks 150 Acks and 150 Rejects for transfers that do not exist, 300 frames with
                 4 MiB ids; done likewise

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/hostile_rss.py
    bench/hostile_rss.py --client PATH --cases print-hoard,png-bomb

Prints one row per case: the idle size, the peak and the growth, in MiB, against the goal of
staying under the idle size + 300 MB.
"""

import argparse
import base64
import json
import os
import signal
import subprocess
import time

from live_bench import (Cleanups, add_cases_argument, add_client_argument,  # noqa: E402
                        chosen_cases, live_session, load_average, start_signed_in,
                        use_client_argument)
from client_window import wait_for  # noqa: E402
from cups_server import PrivateCups  # noqa: E402
from desktops import run_x  # noqa: E402
from hostile_peers import (GROWTH_GOAL_KIB, finish_downloads, flood_stalled_audio,  # noqa: E402
                           hoard_print_jobs, peak_resident_kib, png_bomb, resident_kib,
                           send_clipboard_png, send_unknown_id_answers)
from pulse_server import PrivatePulseAudio  # noqa: E402

GOAL_MIB = GROWTH_GOAL_KIB / 1024


def print_hoard(pieces, client):
    frames = lambda: [json.loads(p) for p in pieces.mux.frames_on(2)]  # noqa: E731
    if not wait_for(lambda: any(f.get("op") == "announce" for f in frames()), 30):
        raise RuntimeError("no printer announce: " + client.log()[-2000:])
    yield
    hoard_print_jobs(pieces.mux, chunks_per_job=8)
    pieces.mux.send(2, json.dumps({"op": "job-request", "job_id": "one-too-many",
                                   "printer_id": "Office", "mime_type": "application/pdf",
                                   "options": {}}).encode())
    if not wait_for(lambda: any(f.get("op") == "job-error" and f["job_id"] == "one-too-many"
                                for f in frames()), 300):
        raise RuntimeError("the ninth job got no answer")


def local_clipboard_text(display):
    got = run_x(display, ["timeout", "5", "xclip", "-o", "-selection", "clipboard"], check=False)
    return got.stdout.decode("utf-8", "replace") if got.returncode == 0 else None


def png_bomb_case(pieces, client):
    bomb = png_bomb()
    yield
    send_clipboard_png(pieces.mux, bomb)
    marker = {"kind": "text", "bytes": base64.b64encode(b"after the bomb").decode()}
    pieces.mux.send(3, json.dumps(marker).encode())
    if not wait_for(lambda: local_clipboard_text(pieces.local.display) == "after the bomb", 300):
        raise RuntimeError("the text after the bomb never arrived")


def audio_flood(pieces, client):
    yield
    player = flood_stalled_audio(pieces.mux, client.proc.pid)
    if player is None:
        raise RuntimeError("no player started: " + client.log()[-2000:])
    pieces.addCleanup(os.kill, player, signal.SIGKILL)
    time.sleep(3)  # the last frames are read and queued (or dropped)


def download_marker_saved(pieces, timeout=600):
    """Offers, sends and completes "marker.txt"; true once it is in the downloads folder."""
    digest = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881"  # sha256("x")
    for fields in ({"kind": "offer-download", "transfer_id": "marker", "filename": "marker.txt",
                    "size": 1, "sha256": digest},
                   {"kind": "chunk", "transfer_id": "marker", "seq": 0, "data": [ord("x")]},
                   {"kind": "complete", "transfer_id": "marker", "success": True}):
        pieces.mux.send(4, json.dumps(fields).encode())
    marker = os.path.join(pieces.client.env["XDG_DOWNLOAD_DIR"], "marker.txt")
    return wait_for(lambda: os.path.exists(marker), timeout)


def finished_downloads(pieces, client):
    yield
    finish_downloads(pieces.mux, 3000)
    if not download_marker_saved(pieces):
        raise RuntimeError("the download after the 3000 was never saved")


def unknown_acks(pieces, client):
    yield
    send_unknown_id_answers(pieces.mux, 150)
    if not download_marker_saved(pieces):
        raise RuntimeError("the download after the answers was never saved")


CASES = {
    "print-hoard": ({"print"}, print_hoard),
    "png-bomb": ({"clipboard_copy_out"}, png_bomb_case),
    "audio-flood": ({"audio"}, audio_flood),
    "finished-downloads": ({"file_download"}, finished_downloads),
    "unknown-acks": ({"file_download"}, unknown_acks),
}


def run_case(name, servers_env, settle):
    abilities, play = CASES[name]
    with live_session((1280, 1024)) as pieces:
        pieces.mux.abilities.update(abilities)
        pieces.client.env.update(servers_env)
        pieces.client.env["XDG_DOWNLOAD_DIR"] = os.path.join(pieces.client.folder, "downloads")
        client = start_signed_in(pieces)
        steps = play(pieces, client)
        next(steps)  # ready to play
        time.sleep(settle)
        idle = resident_kib(client.proc.pid)
        started = time.monotonic()
        for _ in steps:
            pass
        took = time.monotonic() - started
        peak = peak_resident_kib(client.proc.pid)
        grown = (peak - idle) / 1024
        verdict = "under" if grown < GOAL_MIB else "OVER"
        print(f"{name:12s} idle {idle / 1024:7.1f} MiB  peak {peak / 1024:7.1f} MiB  "
              f"growth {grown:7.1f} MiB ({verdict} the {GOAL_MIB:.0f} MiB goal, {took:.1f} s)",
              flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    add_cases_argument(parser, CASES)
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds in the session before the idle size is read")
    args = parser.parse_args()
    use_client_argument(parser, args)
    names = chosen_cases(parser, args, CASES)
    print(f"load average before: {load_average()}, "
          f"{os.cpu_count()} cores; /tmp on "
          f"{subprocess.run(['stat', '-f', '-c', '%T', '/tmp'], capture_output=True, text=True).stdout.strip()}",
          flush=True)

    servers = Cleanups()
    try:
        env = {}
        if "print-hoard" in names:
            cups = PrivateCups().start()
            servers.addCleanup(cups.stop)
            cups.add_queue("Office")
            env.update(cups.client_env())
        if "audio-flood" in names:
            pulse = PrivatePulseAudio().start()
            servers.addCleanup(pulse.stop)
            env.update(pulse.client_env())
        for name in names:
            run_case(name, env, args.settle)
    finally:
        servers.run()


if __name__ == "__main__":
    main()
