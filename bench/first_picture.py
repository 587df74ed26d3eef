#!/usr/bin/env python3
"""The player's first picture in a real window: the demo and the 101 MB script, side by side.

Usage: bench/first_picture.py [BUILD_DIR] [--runs N] [--before OTHER_BUILD_DIR] [--size MB]

Starts a private Xvfb, builds the first-present hook (first_present.c, preloaded: it notes the
monotonic clock when the player first hands a picture to its window) and the probe of
load_side_by_side.py, then in turns starts BUILD_DIR/kirune on examples/demo.txt and on the
script of `gen_script.py --size MB`, N times each after one warming run, and times from just
before the start of the process to its first picture; the probe's wall time is taken in the
same turns. Prints best and median of each. Target: the big script's median <= 1.5 x the
demo's + the probe's. With --before, another build's player runs in the same turns.
"""
# SPDX-License-Identifier: GPL-3.0-or-later
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def first_picture(player, script, hook, work):
    """Milliseconds from just before the process starts to its first picture."""
    mark = os.path.join(work, "first")
    if os.path.exists(mark):
        os.remove(mark)
    env = dict(os.environ, LD_PRELOAD=hook, KIRUNE_FIRST_PRESENT=mark)
    start = time.monotonic_ns()
    process = subprocess.Popen([player, script], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 20
        while not (os.path.exists(mark) and os.path.getsize(mark) > 0):
            if process.poll() is not None or time.monotonic() > deadline:
                sys.exit("%s %s: no picture" % (player, script))
            time.sleep(0.002)
        with open(mark) as f:
            return (int(f.read()) - start) / 1e6
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--before")
    parser.add_argument("--size", type=int, default=100)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kirune-first.")
    xvfb = None
    try:
        hook = os.path.join(work, "first_present.so")
        probe = os.path.join(work, "load_probe")
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", hook, os.path.join(HERE, "first_present.c"), "-ldl"], check=True)
        subprocess.run(["cc", "-O2", "-o", probe, os.path.join(HERE, "load_probe.c")], check=True)
        big = os.path.join(work, "load.txt")
        with open(big, "wb") as out:
            subprocess.run([sys.executable, os.path.join(HERE, "gen_script.py"), "--size", str(args.size)], stdout=out, check=True)
            os.fsync(out.fileno())
        demo = os.path.join(work, "demo.txt")
        shutil.copy(os.path.join(HERE, "..", "examples", "demo.txt"), demo)

        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = os.read(read_end, 64).decode().strip()
        os.environ["DISPLAY"] = ":" + display
        os.environ.pop("WAYLAND_DISPLAY", None)
        os.environ.pop("SDL_VIDEODRIVER", None)

        players = [("", os.path.realpath(os.path.join(args.build, "kirune")))]
        if args.before:
            players.append((" before", os.path.realpath(os.path.join(args.before, "kirune"))))
        cases = [(name + tag, player, script) for tag, player in players for name, script in (("demo", demo), ("101 MB", big))]
        times = {name: [] for name, _, _ in cases}
        times["probe"] = []
        for _, player, script in cases:
            first_picture(player, script, hook, work)
        for _ in range(args.runs):
            for name, player, script in cases:
                times[name].append(first_picture(player, script, hook, work))
            start = time.perf_counter()
            subprocess.run([probe, big], stdout=subprocess.DEVNULL, check=True)
            times["probe"].append((time.perf_counter() - start) * 1000)
        print("first picture, %d runs each, load average %.1f" % (args.runs, os.getloadavg()[0]))
        for name, values in times.items():
            print("%-20s best %7.1f ms  median %7.1f ms" % (name, min(values), statistics.median(values)))
        demo_ms, big_ms, probe_ms = (statistics.median(times[k]) for k in ("demo", "101 MB", "probe"))
        limit = 1.5 * demo_ms + probe_ms
        print("target: 101 MB %.1f ms <= 1.5 x demo + probe = %.1f ms: %s" % (big_ms, limit, "met" if big_ms <= limit else "missed"))
        return 0 if big_ms <= limit else 1
    finally:
        if xvfb is not None:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
