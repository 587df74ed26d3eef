// Exploration: plays one loaded script many times over, answering its inputs, and reports the
// lines no playthrough ran and where the playthroughs stopped.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

#include "run_options.h"

namespace kirune::run {

// Plays options.Script options.Explore times headless on the virtual clock, in one program:
// the form is restarted between playthroughs, never rebuilt or reloaded. Writes the report to
// out and complaints to standard error. Returns 0 when every playthrough ended past the last
// line or at the banner, 1 when some stopped at a line that is no command or at the line limit,
// 2 when the script or the coverage file could not be read or written.
int Explore(const Options& options, std::FILE* out);

}  // namespace kirune::run
