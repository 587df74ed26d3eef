// The files kirune-run writes after a run: an lcov tracefile, and the check before replacing one.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

#include "platform/files.h"
#include "engine/line_grammar.h"

namespace kirune::run {

namespace {

// The first bytes of the file, at most `count`.
std::string Head(const std::string& path, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

}  // namespace

std::optional<std::string> RefuseToReplace(const std::string& path, OutputKind kind)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return "'" + path + "' is a directory";
    if (!S_ISREG(info.st_mode) || info.st_size == 0) return std::nullopt;
    const std::string head = Head(path, 8);
    if (kind == OutputKind::Png) {
        if (head == std::string("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
        return "'" + path + "' exists and is not a PNG file: it is left alone; name another file or remove it first";
    }
    if (head.starts_with("TN:") || head.starts_with("SF:")) return std::nullopt;
    return "'" + path + "' exists and is not an lcov tracefile: it is left alone; name another file or remove it first";
}

std::vector<bool> RunnableLines(const std::vector<std::string_view>& lines, CodePage codePage)
{
    std::vector<bool> runnable(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) runnable[i] = !IsSkipped(ParseLine(lines[i], codePage).Kind);
    return runnable;
}

void WriteCoverage(const std::string& file, const std::string& scriptPath, const std::vector<bool>& runnable, const std::vector<std::uint64_t>& counts)
{
    std::error_code error;
    std::filesystem::path source = std::filesystem::absolute(scriptPath, error);
    if (error) source = scriptPath;
    std::string text = "TN:\nSF:" + source.lexically_normal().string() + "\n";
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

    std::FILE* out = OpenForWriting(file);
    if (out == nullptr) throw std::runtime_error(std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int savedErrno = errno;
    if (std::fclose(out) != 0 || !written) throw std::runtime_error(std::strerror(written ? errno : savedErrno));
}

}  // namespace kirune::run
