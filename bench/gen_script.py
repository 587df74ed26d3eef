#!/usr/bin/env python3
"""Writes a throughput script for kirune-run (code page 932 bytes) to standard output.

The script is made of blocks, each opened by a label line ("#L00042"). The blocks are visited in
a shuffled order: every block ends with a jump to the label of the next block to visit, so every
line runs exactly once and every jump lands far away in the script. Inside a block the lines are
assignments, conditions (whose commands are assignments or prints) and prints of short texts that
expand a variable, over a fixed set of variables.

Usage: gen_script.py [--lines N] [--labels N] [--variables N] [--prints PERCENT] [--seed N]
       gen_script.py --size MB      (a script of MB megabytes or a little more, for loading: its
                                     first line "$END" makes the run rest at once)
"""
# SPDX-License-Identifier: GPL-3.0-or-later
import argparse
import random
import sys


def variable(rng, count):
    return "v%d" % rng.randrange(count)


def body_line(rng, variables, print_percent):
    roll = rng.randrange(100)
    if roll < print_percent:
        # A short text, sometimes with a double-byte character (あ), with a variable expanded.
        head = "\x82\xa0" if rng.randrange(4) == 0 else "ok"
        return "!%s %%%s%%" % (head, variable(rng, variables))
    roll = rng.randrange(100)
    if roll < 50:
        return "&%s=%d" % (variable(rng, variables), rng.randrange(10))
    if roll < 75:
        return '?%s="%d" &%s=%d' % (variable(rng, variables), rng.randrange(10), variable(rng, variables), rng.randrange(10))
    if roll < 90:
        return "?%s<>%s &%s=x" % (variable(rng, variables), variable(rng, variables), variable(rng, variables))
    return "# a comment line"


def script(lines, labels, variables, print_percent, seed):
    rng = random.Random(seed)
    per_block = lines // labels
    order = list(range(labels))
    rng.shuffle(order)
    following = {order[k]: order[k + 1] for k in range(labels - 1)}
    out = ["/#L%05d" % order[0]]
    for block in range(labels):
        out.append("#L%05d" % block)
        for _ in range(per_block - 2):
            out.append(body_line(rng, variables, print_percent))
        out.append("/#L%05d" % following[block] if block in following else "/#END")
    out.append("#END")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=1000000)
    parser.add_argument("--labels", type=int, default=10000)
    parser.add_argument("--variables", type=int, default=1000)
    parser.add_argument("--prints", type=int, default=10, help="percent of body lines that print")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", type=int, help="instead: a script of about this many megabytes")
    args = parser.parse_args()
    if args.size is not None:
        target = args.size * 1000 * 1000
        sample = script(100000, 1000, args.variables, args.prints, args.seed)
        average = (len("\r\n".join(sample)) + 2) / len(sample)
        lines = script(int(target / average * 1.01), 10000, args.variables, args.prints, args.seed)
        lines[0] = "$END"
    else:
        lines = script(args.lines, args.labels, args.variables, args.prints, args.seed)
    data = ("\r\n".join(lines) + "\r\n").encode("latin-1")
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
