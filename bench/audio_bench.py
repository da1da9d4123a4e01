#!/usr/bin/env python3
"""Sound in a live session under a stall and under a hostile peer. A measurement, not a test.

It starts what the live-session scenarios start (tests/fixtures): a real Xvnc desktop behind
the test multiplexer, the demo broker, a local Xvfb with openbox, a private PulseAudio daemon
with a null sink, and the client on it; signs in as the demo user (the session grants audio).

  --latency  the delay of ticks streamed in real time on channel 8, found again in a recording
             of the sink's monitor: the player alone (paplay fed through a pipe), the client
             before a stall, and the client in each quarter second after a 250 ms stall whose
             frames then arrive at once. Figures are the delay above the player's own.
  --rss      peak RSS while the workspace sends 80 audio frames of 16 MiB as fast as it can,
             against the RSS of the idle session; and the same for `hollesmirn-probe session
             --stalled-queues` (an audio queue nobody reads) with --probe.

    HOLLESMIRN_CLIENT=build/gcc/client/native/hollesmirn-client bench/audio_bench.py --latency
    bench/audio_bench.py --client PATH --rss --probe build/gcc/tools/probe/hollesmirn-probe
"""

import argparse
import os
import statistics
import subprocess
import threading
import time

from live_bench import (Cleanups, add_client_argument, load_average, memory_mib,  # noqa: E402
                        start_signed_in, use_client_argument)
from audio_stream import (PLAYER_START_UP, frame_message, play_directly,  # noqa: E402
                          stream_ticks, tick_delays, tick_offset)
from live_session import start_live_session_pieces  # noqa: E402
from pulse_server import PrivatePulseAudio  # noqa: E402
import rfb_script  # noqa: E402
import test_mux  # noqa: E402

HOSTILE_FRAMES = 80
MIB = 1024 * 1024


def largest_audio_frame():
    """A valid pcm_s16le frame message as close to 16 MiB as whole samples allow."""
    samples = (16 * MIB - 200) // 2
    samples -= samples % 2
    message = frame_message(0, bytes(samples))
    assert len(message) <= 16 * MIB, len(message)
    return message


def live_session(pieces, pulse):
    start_live_session_pieces(pieces, (1280, 1024))
    pieces.mux.abilities.add("audio")
    pieces.client.env.update(pulse.client_env())
    return start_signed_in(pieces)


def measure_latency(pieces, pulse):
    recording = os.path.join(pulse.folder, "ticks.raw")
    recorder = pulse.start_recording(recording)
    recording_start = time.monotonic()
    alone = play_directly(dict(os.environ, **pulse.client_env()), 3.0)
    live_session(pieces, pulse)
    time.sleep(PLAYER_START_UP)
    stall_at, stall = 2.0, 0.25
    streamed = stream_ticks(lambda samples: pieces.mux.send(8, frame_message(0, samples)),
                            6.0, tick_every=5, stall_at=stall_at, stall_seconds=stall)
    time.sleep(0.5)
    recorder.terminate()
    recorder.wait(10)
    with open(recording, "rb") as f:
        heard = f.read()
    own = statistics.median(tick_delays(heard, recording_start, alone).values())
    delays = tick_delays(heard, recording_start, streamed)
    print(f"player alone: {own * 1000:.0f} ms (taken as 0 below; the recording's own start "
          "offset cancels)")

    def window(label, start, end):
        inside = [delays[n] - own for n, _ in streamed
                  if start <= tick_offset(n) < end and n in delays]
        if inside:
            print(f"{label}: {len(inside)} ticks, above the player median "
                  f"{statistics.median(inside) * 1000:.0f} ms, max {max(inside) * 1000:.0f} ms")
        else:
            print(f"{label}: no tick heard")

    window("client before the stall", 0.5, stall_at)
    end = stall_at + stall
    for quarter in range(12):
        start = end + quarter * 0.25
        window(f"after the stall +{quarter * 250:4d} ms", start, start + 0.25)


def peak_while(pid, send):
    """The process's peak RSS (VmHWM) in MiB after `send` ran, with its RSS before."""
    before = memory_mib(pid, "VmRSS")
    send()
    time.sleep(3)  # what was sent is read and handled
    return before, memory_mib(pid, "VmHWM")


def send_hostile_frames(mux, message):
    for _ in range(HOSTILE_FRAMES):
        mux.send(8, message)


def measure_rss(pieces, pulse, probe):
    message = largest_audio_frame()
    client = live_session(pieces, pulse)
    time.sleep(2)
    started = time.monotonic()
    before, peak = peak_while(client.proc.pid, lambda: send_hostile_frames(pieces.mux, message))
    print(f"client: idle session {before:.0f} MiB, peak {peak:.0f} MiB "
          f"(+{peak - before:.0f} MiB) for {HOSTILE_FRAMES} x 16 MiB audio frames "
          f"({time.monotonic() - started:.1f} s)")
    if not probe:
        return
    with test_mux.TestMux(rfb_script=rfb_script.greeting() + rfb_script.empty_update()) as mux:
        session = subprocess.Popen(
            [probe, "session", "--mux", f"127.0.0.1:{mux.port}", "--sid", "s", "--cap", "c",
             "--stalled-queues", "--seconds", "60"], stdout=subprocess.DEVNULL,
            env=dict(os.environ, NO_COLOR="1"))
        try:
            mux.wait_for(lambda: mux.rfb_from_client)
            time.sleep(1)
            sender = threading.Thread(target=send_hostile_frames, args=(mux, message))
            before, peak = peak_while(session.pid, lambda: (sender.start(), sender.join()))
            print(f"probe, stalled audio queue: idle {before:.0f} MiB, peak {peak:.0f} MiB "
                  f"(+{peak - before:.0f} MiB)")
        finally:
            session.kill()
            session.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_client_argument(parser)
    parser.add_argument("--latency", action="store_true", help="delay after a stall")
    parser.add_argument("--rss", action="store_true", help="peak RSS under 80 x 16 MiB frames")
    parser.add_argument("--probe", help="also measure hollesmirn-probe with a stalled queue")
    args = parser.parse_args()
    use_client_argument(parser, args)
    if not (args.latency or args.rss):
        parser.error("choose --latency or --rss")
    print(f"load average before: {load_average()}, {os.cpu_count()} cores", flush=True)
    for wanted, run in ((args.latency, measure_latency), (args.rss, measure_rss)):
        if not wanted:
            continue
        pieces = Cleanups()
        pulse = PrivatePulseAudio().start()
        pieces.addCleanup(pulse.stop)
        try:
            if run is measure_rss:
                run(pieces, pulse, args.probe and os.path.abspath(args.probe))
            else:
                run(pieces, pulse)
        finally:
            pieces.run()
    print(f"load average after: {load_average()}")


if __name__ == "__main__":
    main()
