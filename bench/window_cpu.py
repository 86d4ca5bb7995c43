#!/usr/bin/env python3
"""CPU of the running standalone app, measured from the outside, with audio paced at real time.

Starts the built app under the current X display ($DISPLAY, e.g. Xvfb) with a private
home, lets it settle, and samples the CPU time of its process and of each of its threads
(/proc) over a window of seconds:
  idle       - the app open on its start-up preset, nothing played;
  no-device  - the same without an audio device (as on a machine without a sound card);
  sequencer  - a key of the on-screen keyboard held down (real X input through xdotool),
               so the start-up preset's sequencer runs at 1/16 through its whole effect
               chain.
Audio goes to ALSA's file plug-in, which writes into a FIFO that this script reads at
48 kHz: the app's audio thread then renders at real time, as it would into a sound card
(ALSA's null device alone renders as fast as it can and takes a whole core). The window's
thread is the app's main thread. Reports figures only; never fails a build.

    python3 bench/window_cpu.py [--app build/Marlock_artefacts/Release/Standalone/Marlock] [--seconds 20]
                                [--scenarios idle,no-device,sequencer]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")
AUDIO_THREAD = "JUCE ALSA"
RATE = 48000
FRAME_BYTES = 4  # two channels of 16 bits, as the plug below converts to


def thread_times(pid):
    """{tid: (name, cpu seconds)} for every thread of the process."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            result[tid] = (name, (int(fields[11]) + int(fields[12])) / TICKS)
        except OSError:
            pass
    return result


def sample(pid, seconds):
    """Per-thread CPU in percent of one core over `seconds`."""
    before, start = thread_times(pid), time.monotonic()
    time.sleep(seconds)
    after, elapsed = thread_times(pid), time.monotonic() - start
    usage = {}
    for tid, (name, t) in after.items():
        usage[(name, tid)] = 100.0 * (t - before.get(tid, (name, 0.0))[1]) / elapsed
    return usage


class PacedSink:
    """A FIFO for ALSA's file plug-in, drained at RATE frames a second by a thread of ours."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "audio.fifo")
        os.mkfifo(self.path)
        # Opened before the app so that the app's open for writing never waits.
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.received = 0  # bytes the app has written so far
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def asoundrc(self):
        return ("pcm.!default {\n"
                "    type plug\n"
                f"    slave {{ pcm \"paced\"; format S16_LE; rate {RATE}; channels 2 }}\n"
                "}\n"
                "pcm.paced {\n"
                "    type file\n"
                "    slave.pcm \"null\"\n"
                f"    file \"{self.path}\"\n"
                "    format \"raw\"\n"
                "}\n")

    def _drain(self):
        start = time.monotonic()
        taken = 0
        while not self.stopped.is_set():
            due = int((time.monotonic() - start) * RATE * FRAME_BYTES) - taken
            if due > 0:
                try:
                    data = os.read(self.fd, min(due, 1 << 16))
                except BlockingIOError:
                    data = b""
                self.received += len(data)
                # A writer that is late does not get the time back, as with a sound card.
                taken += due
            time.sleep(0.005)

    def frames(self):
        return self.received // FRAME_BYTES

    def close(self):
        self.stopped.set()
        self.thread.join()
        os.close(self.fd)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.DEVNULL)


def find_window(timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--name", "^Marlock$"], capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    sys.exit("no window titled Marlock appeared")


def canvas_point(window, x, y, scale=0.8):
    """Screen position of a canvas point of the panel in the app's window."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    g = dict(line.split("=") for line in geometry.split())
    left, top, width, height = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    border = (width - round(1400 * scale)) // 2
    origin_y = top + height - border - round(900 * scale)
    return left + border + round(x * scale), origin_y + round(y * scale)


def run(app, seconds, play, with_device=True):
    home = tempfile.mkdtemp(prefix="marlock-cpu-")
    sink = PacedSink(home)
    if with_device:
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(sink.asoundrc())
    # No daily update check from a benchmark.
    settings = os.path.join(home, ".local", "share", "Tarnwick", "Marlock")
    os.makedirs(settings)
    with open(os.path.join(settings, "Settings.xml"), "w") as f:
        f.write('<MLX_SETTINGS autoUpdateCheck="0"/>\n')
    env = dict(os.environ, HOME=home)
    env.pop("XDG_DATA_HOME", None)
    env.pop("XDG_CONFIG_HOME", None)
    process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window()
        time.sleep(3)  # first paint and start-up settle
        if play:
            # One white key of the on-screen keyboard held down: the start-up preset's
            # sequencer (on, RUN KEYS) plays while it is held.
            key_x = 606 + 6 + 17.5 * (370 / 35)
            key_y = 96 + 0.56 * 206 + 5 + 0.85 * (0.44 * 206 - 10)
            xdotool("mousemove", *canvas_point(window, key_x, key_y), "mousedown", "1")
            time.sleep(1)
        frames_before, start = sink.frames(), time.monotonic()
        usage = sample(process.pid, seconds)
        paced = (sink.frames() - frames_before) / (time.monotonic() - start)
        if play:
            xdotool("mouseup", "1")
        return usage, paced
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
        sink.close()
        shutil.rmtree(home, ignore_errors=True)


def report(title, result):
    usage, paced = result
    total = sum(usage.values())
    audio = sum(v for (name, _), v in usage.items() if name == AUDIO_THREAD)
    # The main thread's id is the process id, the smallest of its threads.
    main_tid = min(usage, key=lambda key: int(key[1]))
    print(f"{title}")
    for (name, tid), v in sorted(usage.items(), key=lambda kv: -kv[1]):
        if v >= 0.05:
            print(f"    {name:<16} {tid:>8}  {v:6.2f} %")
    pace = f"audio taken at {paced:.0f} frames/s" if paced > 0 else "no audio"
    print(f"    process {total:.2f} % of one core; window's thread {usage[main_tid]:.2f} %; audio thread {audio:.2f} %"
          f" ({pace})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--app", default=os.path.join(here, "..", "build", "Marlock_artefacts", "Release", "Standalone", "Marlock"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--scenarios", default="idle,no-device,sequencer")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("needs an X display (for example: Xvfb :99 & DISPLAY=:99)")
    if shutil.which("xdotool") is None:
        sys.exit("needs xdotool (bash tools/deps.sh)")
    scenarios = args.scenarios.split(",")
    if "idle" in scenarios:
        report(f"idle, audio paced at {RATE} Hz, {args.seconds:g} s (target: process <= 1.5 %)",
               run(args.app, args.seconds, False))
    if "no-device" in scenarios:
        report(f"idle, no audio device, {args.seconds:g} s (target: process <= 1.5 %)",
               run(args.app, args.seconds, False, with_device=False))
    if "sequencer" in scenarios:
        report(f"sequencer running, scale 0.8, audio paced at {RATE} Hz, {args.seconds:g} s (target: window's thread <= 4 %)",
               run(args.app, args.seconds, True))

if __name__ == "__main__":
    main()
