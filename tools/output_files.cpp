// The files kirune-run writes after a run: an lcov tracefile, and the check before replacing one.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_files.h"

#include <stdexcept>

#include "platform/files.h"
#include "engine/line_grammar.h"

namespace kirune::run {

std::optional<std::string> RefuseToReplace(const std::string& path, OutputKind kind)
{
    const FileStatus status = StatusOf(path);
    if (status.Kind == FileKind::Directory) return "'" + path + "' is a directory";
    // Anything that is not a regular file, such as a device like /dev/null, may be written, and so
    // may an empty regular file; only a non-empty regular file is judged by its first eight bytes.
    if (status.Kind != FileKind::Regular || status.Size == 0) return std::nullopt;
    const std::string head = ReadFilePrefix(path, 8);
    if (kind == OutputKind::Png) {
        // The whole eight-byte PNG signature must match; a file shorter than eight bytes, or with
        // any other prefix, is refused.
        if (head == std::string("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
        return "'" + path + "' exists and is not a PNG file: it is left alone; name another file or remove it first";
    }
    // An lcov tracefile is recognised by a leading TN: or SF: record, which is how the text built
    // by WriteCoverage begins.
    if (head.starts_with("TN:") || head.starts_with("SF:")) return std::nullopt;
    return "'" + path + "' exists and is not an lcov tracefile: it is left alone; name another file or remove it first";
}

void WriteOutput(const std::string& path, OutputKind kind, std::string_view bytes)
{
    if (const auto refusal = RefuseToReplace(path, kind)) throw std::runtime_error(*refusal);
    WriteWholeFile(path, bytes);
}

std::vector<bool> RunnableLines(const std::vector<std::string_view>& lines, CodePage codePage)
{
    std::vector<bool> runnable(lines.size());
    // A line is runnable unless the kind ParseLine gives it is one IsSkipped reports.
    for (std::size_t i = 0; i < lines.size(); ++i) runnable[i] = !IsSkipped(ParseLine(lines[i], codePage).Kind);
    return runnable;
}

void WriteCoverage(const std::string& file, const std::string& scriptPath, const std::vector<bool>& runnable, const std::vector<std::uint64_t>& counts)
{
    std::string text = "TN:\nSF:" + AbsolutePath(scriptPath) + "\n";
    std::size_t found = 0;
    std::size_t hit = 0;
    for (std::size_t i = 0; i < runnable.size(); ++i) {
        if (!runnable[i]) continue;
        // counts may be shorter than runnable; a line without a count reads as 0. For example,
        // runnable {true, false, true} with counts {3} gives DA:1,3 and DA:3,0, then LF:2 and
        // LH:1.
        const std::uint64_t count = i < counts.size() ? counts[i] : 0;
        ++found;
        if (count > 0) ++hit;
        // DA records number lines from 1, hence i + 1.
        text += "DA:" + std::to_string(i + 1) + "," + std::to_string(count) + "\n";
    }
    text += "LF:" + std::to_string(found) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
    WriteOutput(file, OutputKind::LcovTrace, text);
}

}  // namespace kirune::run
