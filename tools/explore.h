// Exploration: plays one loaded script many times over, answering its inputs, and reports the
// lines no playthrough ran and where the playthroughs stopped.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "run_options.h"

namespace kirune::run {

// One finding of an exploration, at a 0-based line.
struct ExplorationNote {
    std::size_t Line = 0;
    bool NeverRun = false;  // no playthrough ran the line; otherwise playthroughs stopped there
    bool ProperEnd = false; // they stopped past the last line or at the banner
    bool Replay = false;    // the command that plays a stop's example again, after its note
    std::string Text;       // UTF-8
};

struct Exploration {
    bool Failed = false;              // the script could not be read; Notes is empty
    std::uint64_t Playthroughs = 0;   // played to their end
    std::uint64_t CommandLines = 0;   // lines that can run
    std::uint64_t LinesRun = 0;       // of those, lines some playthrough ran
    std::size_t Endings = 0;          // distinct places where playthroughs stopped
    bool BadStop = false;             // some stopped at a line that is no command, in an endless
                                      // loop or at the limit
    std::vector<ExplorationNote> Notes;  // in line order
    std::vector<bool> Runnable;
    std::vector<std::uint64_t> Counts;   // how often each line ran
};

// Plays the script at `path` up to `playthroughs` times, as Explore does; before each
// playthrough after the first, goOn (when given) may end the exploration early, which then
// reports on the playthroughs done. Complaints about the script go to standard error unless
// quiet.
Exploration ExploreScript(const std::string& path, std::uint64_t playthroughs, std::uint64_t seed, std::uint64_t maxLines, const std::function<bool()>& goOn = {}, bool quiet = false);

// Plays options.Script options.Explore times headless on the virtual clock, in one program:
// the form is restarted between playthroughs, never rebuilt or reloaded. Writes the report to
// out and complaints to standard error. Returns 0 when every playthrough ended past the last
// line or at the banner, 1 when some stopped at a line that is no command or at the line limit,
// 2 when the script or the coverage file could not be read or written.
int Explore(const Options& options, std::FILE* out);

}  // namespace kirune::run
