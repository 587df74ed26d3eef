#!/usr/bin/env python3
"""Stress scripts through kirune-run (headless, virtual clock), each at three sizes that double, to
show that the time grows in proportion to the size. Nothing here runs as a test; the same cases
at their full size are checked for their results in tests/stress_test.cpp.

Usage: bench/stress.py [BUILD_DIR]   (default: build; needs BUILD_DIR/tools/kirune-run)

For each case: processor time (user + system) of the best of three runs, and its ratio to the
size before. Linear growth gives ratios near 2 (below 2 where start-up still counts); a case is
flagged when a doubling costs more than 3 times as much. The nested conditions are shown for
comparison only: their parse rescans the rest of the line at every level, so they grow with the
square of the depth by design.
"""
# SPDX-License-Identifier: GPL-3.0-or-later
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
RUNNER = os.path.abspath(os.path.join(BUILD, "tools", "kirune-run"))
MB = 1_000_000


def one_line_assignment(size):
    piece = b"abc=%x%\x82\xa0 "
    return b"&big=" + piece * (size // len(piece))


def one_line_comment(size):
    return b"# " + b"\x82\xa0-" * (size // 3)


def one_line_jump(size):
    # No line matches the label, but the first jump folds every line for the label index.
    return b"/" + b"Label" * (size // 5)


def variables(count):
    return b"".join(b"&v%d=%d\n" % (i, i) for i in range(count)) + b"!%v0%|%v" + str(count - 1).encode() + b"%\n"


def print_bytes(count):
    piece = b"Hello, \x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd \xb1\xb2!"
    return b"!" + (piece * (count // len(piece) + 1))[:count] + b"\n"


def jumps(count):
    # As in the test: blocks "#Lk" + jump to label k + 1, in a shuffled order.
    order = list(range(count))
    random.Random(7).shuffle(order)
    lines = [b"/#L0"]
    for k in order:
        lines += [b"#L%d" % k, b"/#l%d" % (k + 1), b"!wrong"]
    lines += [b"#L%d" % count, b"!end"]
    return b"\n".join(lines) + b"\n"


def nested_conditions(depth):
    return b"?a=b " * depth + b"!deep\n"


# name, generator, sizes, unit, linear expected
CASES = [
    ("one line: assignment", one_line_assignment, [25 * MB, 50 * MB, 100 * MB], "bytes", True),
    ("one line: comment", one_line_comment, [25 * MB, 50 * MB, 100 * MB], "bytes", True),
    ("one line: jump to no label", one_line_jump, [25 * MB, 50 * MB, 100 * MB], "bytes", True),
    ("variables set", variables, [250_000, 500_000, 1_000_000], "variables", True),
    ("print on the virtual clock", print_bytes, [250_000, 500_000, 1_000_000], "bytes", True),
    ("lines that all jump", jumps, [100_000, 200_000, 400_000], "jumps", True),
    ("nested conditions (quadratic)", nested_conditions, [10_000, 20_000, 40_000], "levels", False),
]


def run(path):
    """Processor time and wall time of one kirune-run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.Popen([RUNNER, "--max-lines", "0", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, err = proc.communicate()
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"kirune-run {path}: exit status {proc.returncode}: {err.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall


def main():
    if not os.access(RUNNER, os.X_OK):
        sys.exit(f"no kirune-run at {RUNNER}: build the project first")
    flagged = []
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "stress.txt")
        print(f"{'case':32} {'size':>22} {'cpu s':>8} {'wall s':>8} {'ratio':>6}")
        for name, make, sizes, unit, linear in CASES:
            previous = None
            for size in sizes:
                with open(path, "wb") as f:
                    f.write(make(size))
                best = min(run(path) for _ in range(3))
                cpu, wall = best
                ratio = cpu / previous if previous else None
                previous = cpu
                if linear and ratio is not None and ratio > 3:
                    flagged.append(f"{name} at {size:,} {unit}")
                shown = f"{ratio:6.2f}" if ratio is not None else ""
                print(f"{name:32} {size:>12,} {unit:<9} {cpu:8.2f} {wall:8.2f} {shown:>6}", flush=True)
    if flagged:
        print("not linear: " + "; ".join(flagged))
        return 1
    print("every case but the nested conditions grows linearly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
