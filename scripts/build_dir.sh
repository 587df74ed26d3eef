# build/, the one native build (sourced, not run): its configuration, said once for
# scripts/build.sh, scripts/run.sh, scripts/windows.sh and scripts/web.sh (the cross builds take
# the tables generated at build time, and the runner, from it). The caller is in the repository's
# root.
# SPDX-License-Identifier: GPL-3.0-or-later

# Warnings are errors and the tests are built.
KIRUNE_BUILD_OPTIONS=(-G Ninja -DKIRUNE_WERROR=ON -DKIRUNE_TESTS=ON)

# Configures build/ with those options; options given after them win.
configure_build() {
    cmake -S . -B build "${KIRUNE_BUILD_OPTIONS[@]}" "$@"
}

# Keeps the configuration that build/ has; configures it only when it has none, with the options
# given after the usual ones (scripts/run.sh, which installs only what playing needs, leaves out
# the tests there). So a run after the test command leaves the tests on.
configure_build_once() {
    [ -f build/CMakeCache.txt ] || configure_build "$@"
}
