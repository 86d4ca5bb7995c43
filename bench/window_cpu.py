#!/usr/bin/env python3
"""CPU of the running standalone app's window, measured from the outside.

Starts the built app under the current X display ($DISPLAY, e.g. Xvfb) with a private
home, lets it settle, and samples the CPU time of its process and of each of its threads
(/proc) over a window of seconds, twice:
  idle    - no notes, and no audio device (as on a machine without a sound card);
  ringing - a chord held on the on-screen keyboard (real X input through xdotool) with
            chorus I+II added to the start-up sound's drive, echo, space and pump, on
            ALSA's null device.
ALSA's null device does not keep time: its audio thread renders as fast as it can and
takes a whole core. The window's share is therefore everything but the audio thread
("JUCE ALSA"); the audio work itself is what bench's processor benchmark reports.
Reports figures only; never fails a build.

    python3 bench/window_cpu.py [--app build/Marlock_artefacts/Release/Standalone/Marlock] [--seconds 20]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
AUDIO_THREAD = "JUCE ALSA"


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


def run(app, seconds, with_sound, play):
    home = tempfile.mkdtemp(prefix="marlock-cpu-")
    if with_sound:
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default {\n    type null\n}\n")
    env = dict(os.environ, HOME=home)
    env.pop("XDG_DATA_HOME", None)
    env.pop("XDG_CONFIG_HOME", None)
    process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window()
        time.sleep(3)  # first paint and start-up settle
        if play:
            # Chorus I+II, then one white key of the on-screen keyboard held down.
            xdotool("mousemove", *canvas_point(window, 1213, 259), "click", "1")
            key_x = 606 + 6 + 17.5 * (370 / 35)
            key_y = 96 + 0.56 * 206 + 5 + 0.85 * (0.44 * 206 - 10)
            xdotool("mousemove", *canvas_point(window, key_x, key_y), "mousedown", "1")
            time.sleep(1)
        usage = sample(process.pid, seconds)
        if play:
            xdotool("mouseup", "1")
        return usage
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def report(title, usage):
    total = sum(usage.values())
    audio = sum(v for (name, _), v in usage.items() if name == AUDIO_THREAD)
    print(f"{title}")
    for (name, tid), v in sorted(usage.items(), key=lambda kv: -kv[1]):
        if v >= 0.05:
            print(f"    {name:<16} {tid:>8}  {v:6.2f} %")
    print(f"    process {total:.2f} % of one core; window's share (all but the audio thread) {total - audio:.2f} %")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--app", default=os.path.join(here, "..", "build", "Marlock_artefacts", "Release", "Standalone", "Marlock"))
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("needs an X display (for example: Xvfb :99 & DISPLAY=:99)")
    if shutil.which("xdotool") is None:
        sys.exit("needs xdotool (bash tools/deps.sh)")
    report(f"idle, no audio device, {args.seconds:g} s (target: process <= 3 %)", run(args.app, args.seconds, False, False))
    report(f"chord ringing, full effect chain, null device, {args.seconds:g} s (target: window <= 10 %)",
           run(args.app, args.seconds, True, True))


if __name__ == "__main__":
    main()
