// The files kirune-run writes after a run: an lcov tracefile of the lines run, and the check that
// keeps --png and --coverage from writing over a file of another kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kirune::run {

enum class OutputKind { Png, LcovTrace };

// Why the file at path must not be replaced by one of this kind, or nothing when it may be
// written: it does not exist, is empty, is of the same kind already, or is no regular file
// that could lose its content (such as /dev/null).
std::optional<std::string> RefuseToReplace(const std::string& path, OutputKind kind);

// Writes the file whole, after the same check once more: a run can take long, and a file of another
// kind may have come to the path meanwhile. Throws std::runtime_error with the refusal, or with
// the system's reason when the file cannot be written.
void WriteOutput(const std::string& path, OutputKind kind, std::string_view bytes);

// For each line, whether the player can run it: not empty, not a comment, not skipped as
// double-byte text on the code page.
std::vector<bool> RunnableLines(const std::vector<std::string_view>& lines, CodePage codePage);

// Writes an lcov tracefile of the script: one DA record for each line that can run, with how
// often it ran. The source is named by its absolute path. Throws std::runtime_error when the
// file cannot be written.
void WriteCoverage(const std::string& file, const std::string& scriptPath, const std::vector<bool>& runnable, const std::vector<std::uint64_t>& counts);

}  // namespace kirune::run
