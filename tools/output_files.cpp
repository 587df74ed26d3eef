// The files kirune-run writes after a run: an lcov tracefile, and the check before replacing one.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_files.h"

#include <algorithm>
#include <stdexcept>

#include "platform/files.h"
#include "engine/line_grammar.h"
#include "text/utf8_check.h"

namespace kirune::run {

std::optional<std::string> RefuseToReplace(const std::string& path, OutputKind kind)
{
    const FileStatus status = StatusOf(path);
    if (status.Kind == FileKind::Directory) return "'" + path + "' is a directory";
    if (status.Kind != FileKind::Regular || status.Size == 0) return std::nullopt;
    const std::string head = ReadFilePrefix(path, 8);
    if (kind == OutputKind::Png) {
        if (head == std::string("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
        return "'" + path + "' exists and is not a PNG file: it is left alone; name another file or remove it first";
    }
    if (kind == OutputKind::ShiftJisScript) {
        // A script is text, without control bytes but tabs, line breaks and form feeds, and a
        // Shift-JIS one is no UTF-8 beyond ASCII. The head may end inside a character, which is
        // left out of the test.
        std::string text = ReadFilePrefix(path, 1 << 16);
        const bool binary = std::any_of(text.begin(), text.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != '\f') || b == 0x7F;
        });
        if (!binary) {
            for (int k = 0; k < 3 && !text.empty() && static_cast<unsigned char>(text.back()) >= 0x80 && !IsUtf8BeyondAscii(text); ++k) text.pop_back();
            if (!IsUtf8BeyondAscii(text)) return std::nullopt;
        }
        return "'" + path + "' exists and is not a Shift-JIS script: it is left alone; name another file or remove it first";
    }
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
        const std::uint64_t count = i < counts.size() ? counts[i] : 0;
        ++found;
        if (count > 0) ++hit;
        text += "DA:" + std::to_string(i + 1) + "," + std::to_string(count) + "\n";
    }
    text += "LF:" + std::to_string(found) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
    WriteOutput(file, OutputKind::LcovTrace, text);
}

}  // namespace kirune::run
