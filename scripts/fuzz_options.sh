#!/usr/bin/env bash
# The libFuzzer options of one target, shared by scripts/fuzz.sh and scripts/fuzz_campaign.sh.
# Usage: scripts/fuzz_options.sh TARGET
# SPDX-License-Identifier: GPL-3.0-or-later
case ${1:?usage: scripts/fuzz_options.sh TARGET} in
    # Every byte of an input is printed at 51 ms of virtual time and some hundred bitmap
    # operations; a kilobyte wraps, scrolls and clears the grid many times over.
    print_text) echo "-max_len=1024" ;;
    *) echo "" ;;
esac
