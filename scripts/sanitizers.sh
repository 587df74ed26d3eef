# The fuzz targets and the sanitizers' settings, said once (sourced, not run) for scripts/fuzz.sh,
# scripts/fuzz_campaign.sh, bench/fuzz_rate.sh and scripts/test.sh; fuzz/CMakeLists.txt reads the
# list of targets from here too.
# SPDX-License-Identifier: GPL-3.0-or-later

KIRUNE_FUZZ_TARGETS=(script_run expand_variables print_text save_reader lsp_message)

_kirune_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the sanitizers do when they report: leaks inside system libraries that are none of ours are
# suppressed (see the file); undefined behaviour is reported with its stack. Any report ends the
# program (halt_on_error is the default; -fno-sanitize-recover=undefined at build time).
export LSAN_OPTIONS=suppressions=$_kirune_root/tests/system/lsan_suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export UBSAN_OPTIONS=print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

# Sets FUZZ_ARGS to the libFuzzer options of one run of target $2 of the fuzz build in folder $1:
# an input that runs longer than 10 s or takes more than 2 GB is a finding, and what a run finds
# is written to $1/artifacts/<target>-*.
fuzz_arguments() {
    local build=$1 target=$2
    mkdir -p "$build/artifacts"
    FUZZ_ARGS=(-timeout=10 -rss_limit_mb=2048 "-artifact_prefix=$build/artifacts/$target-")
    case $target in
    # Every byte of an input is printed at 51 ms of virtual time and some hundred bitmap
    # operations; a kilobyte wraps, scrolls and clears the grid many times over.
    print_text) FUZZ_ARGS+=(-max_len=1024) ;;
    esac
}
