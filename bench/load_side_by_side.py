#!/usr/bin/env python3
"""Loading the 101 MB script side by side with the yardstick, in one run.

Usage: bench/load_side_by_side.py [BUILD_DIR] [--runs N] [--before OTHER_BUILD_DIR] [--size MB]

Writes the script `gen_script.py --size MB` gives (101 MB, 7.4 million lines, "$END" first, so
the run ends on line 1), builds the probe (load_probe.c: mmap with MAP_POPULATE, then memchr over
every line break) and the memory reporter (memory_at_exit.c) with the system's C compiler, then
runs the probe and BUILD_DIR/tools/kirune-run in turn, N times each after one run of each to warm
the page cache, and prints the best and median wall and processor time (user + system, from
wait4) of each and their ratio. One more run of kirune-run with the reporter preloaded gives its
memory at exit, which is its peak: anonymous memory (what the program holds of its own), the file
pages it maps (clean, the system's cache of the file) and the peak resident set (VmHWM).
With --before, another build's kirune-run runs in the same turns, for a before-and-after.
Exit status 1 when a target is missed: processor time <= 1.5 x the probe's (medians), anonymous
memory <= 0.35 x the file + 20 MB.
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


def run_once(command, env=None):
    """Wall and processor seconds of one run; its output is dropped."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s: exit status %d" % (" ".join(command), os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_utime + usage.ru_stime


def memory(command, work):
    """The reporter's figures for one run, in kB."""
    report = os.path.join(work, "memory")
    if os.path.exists(report):
        os.remove(report)
    env = dict(os.environ, LD_PRELOAD=os.path.join(work, "memory_at_exit.so"), KIRUNE_MEMORY_REPORT=report)
    run_once(command, env)
    figures = {}
    with open(report) as lines:
        for line in lines:
            name, value = line.split(":", 1)
            figures[name] = int(value.split()[0])
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--before", help="another build directory, run in the same turns")
    parser.add_argument("--size", type=int, default=100)
    args = parser.parse_args()
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        sys.exit("no C compiler (cc) to build the probe")

    work = tempfile.mkdtemp(prefix="kirune-load.")
    try:
        probe = os.path.join(work, "load_probe")
        subprocess.run([compiler, "-O2", "-o", probe, os.path.join(HERE, "load_probe.c")], check=True)
        subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-o", os.path.join(work, "memory_at_exit.so"),
                        os.path.join(HERE, "memory_at_exit.c"), "-ldl"], check=True)
        script = os.path.join(work, "load.txt")
        with open(script, "wb") as out:
            subprocess.run([sys.executable, os.path.join(HERE, "gen_script.py"), "--size", str(args.size)], stdout=out, check=True)
            # Written back, so that the cached pages count as clean, as a script's usually are.
            os.fsync(out.fileno())
        size = os.path.getsize(script)

        programs = [("probe (mmap + memchr)", [probe, script]),
                    ("kirune-run", [os.path.realpath(os.path.join(args.build, "tools", "kirune-run")), script])]
        if args.before:
            programs.append(("kirune-run before", [os.path.realpath(os.path.join(args.before, "tools", "kirune-run")), script]))
        for _, command in programs:
            run_once(command)  # the page cache, the program's own pages
        times = {name: [] for name, _ in programs}
        for _ in range(args.runs):
            for name, command in programs:
                times[name].append(run_once(command))

        print("%s: %d bytes, %d runs each, load average %.1f" % (os.path.basename(script), size, args.runs, os.getloadavg()[0]))
        print("%-24s %10s %10s %10s %10s" % ("", "wall best", "median", "cpu best", "median"))
        medians = {}
        for name, _ in programs:
            walls = [t[0] * 1000 for t in times[name]]
            cpus = [t[1] * 1000 for t in times[name]]
            medians[name] = (statistics.median(walls), statistics.median(cpus), min(walls), min(cpus))
            print("%-24s %7.1f ms %7.1f ms %7.1f ms %7.1f ms" % (name, min(walls), medians[name][0], min(cpus), medians[name][1]))
        probe_name, ours = programs[0][0], programs[1][0]
        cpu_ratio = medians[ours][1] / medians[probe_name][1]
        wall_ratio = medians[ours][2] / medians[probe_name][2]
        print("ratio to the probe: %.2f x processor time (medians), %.2f x wall time (best)" % (cpu_ratio, wall_ratio))

        limit_kb = (0.35 * size + 20 * 1024 * 1024) / 1024
        failed = cpu_ratio > 1.5
        for name, command in programs[1:]:
            m = memory(command, work)
            print("%s memory at exit: anonymous %d kB (private dirty %d kB), file pages mapped %d kB "
                  "(private clean %d kB, shared clean %d kB), resident %d kB, peak resident %d kB"
                  % (name, m["Anonymous"], m["Private_Dirty"], m["Rss"] - m["Anonymous"], m["Private_Clean"],
                     m["Shared_Clean"], m["Rss"], m["VmHWM"]))
            if name == ours:
                failed = failed or m["Anonymous"] > limit_kb
                print("targets: cpu ratio %.2f <= 1.5; anonymous %d kB <= 0.35 x file + 20 MB = %d kB: %s"
                      % (cpu_ratio, m["Anonymous"], limit_kb, "missed" if failed else "met"))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
