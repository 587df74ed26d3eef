// File services on POSIX systems.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/open_error.h"
#include "platform/posix/file_handle.h"

namespace kirune {

const char* const kPathSeparators = "/";

std::string ExecutablePath()
{
    std::string path(4096, '\0');
    while (true) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

namespace {

// Equal but for the case of a-z; every other byte, UTF-8 included, must match.
bool SameIgnoringLetterCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Closes a directory stream when it goes out of scope.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string FindFileAnyCase(const std::string& path)
{
    if (FileExists(path)) return path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return path;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return path;
    std::string best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        if (!SameIgnoringLetterCase(candidate, name)) continue;
        if (!best.empty() && candidate >= best) continue;
        if (FileExists(folder + std::string(candidate))) best = candidate;
    }
    return best.empty() ? path : folder + best;
}

std::string ReadWholeFile(const std::string& path)
{
    // Read-only. Non-blocking, so that a named pipe with no writer reads as empty instead of
    // hanging the program before its window opens.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) ThrowOpenError(path);
    // The bytes go straight from the file into the string that is returned: a regular file's
    // size is known, so the string is sized once; anything else grows as it comes.
    struct stat info {};
    const bool regular = ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode);
    std::string bytes;
    // One byte more than the size, so that the end of the file is seen without growing.
    bytes.resize(regular ? static_cast<std::size_t>(info.st_size) + 1 : std::size_t{1} << 16);
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (count > 0) {
            filled += static_cast<std::size_t>(count);
        } else if (count == 0 || errno == EAGAIN) {
            bytes.resize(filled);
            return bytes;
        } else if (errno != EINTR) {
            ThrowOpenError(path);
        }
    }
}

std::optional<std::string> OpenProblem(const std::string& path)
{
    // Non-blocking, as the file is read, so that a named pipe with no writer does not hang.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return std::string(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.Get(), &info) == 0 && S_ISDIR(info.st_mode)) return std::string(std::strerror(EISDIR));
    return std::nullopt;
}

FileStatus StatusOf(const std::string& path)
{
    FileStatus status;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        status.Problem = std::strerror(errno);
    } else if (S_ISREG(info.st_mode)) {
        status.Kind = FileKind::Regular;
        status.Size = static_cast<std::uint64_t>(info.st_size);
    } else {
        status.Kind = S_ISDIR(info.st_mode) ? FileKind::Directory : FileKind::Other;
    }
    return status;
}

std::string ReadFilePrefix(const std::string& path, std::size_t count)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (file.Get() >= 0 && filled < count) {
        const ssize_t got = ::read(file.Get(), bytes.data() + filled, count - filled);
        if (got > 0) filled += static_cast<std::size_t>(got);
        else if (got == 0 || errno != EINTR) break;
    }
    bytes.resize(filled);
    return bytes;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal().string();
}

namespace {

[[noreturn]] void ThrowWriteError(int error)
{
    throw std::runtime_error(std::strerror(error));
}

// Writes all of `bytes` to the open file; the errno of the failure, or 0.
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

// Writes into the file as it stands (emptied first, unless it is a device or a pipe).
void WriteInPlace(const std::string& path, std::string_view bytes, bool truncate)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : 0)));
    if (file.Get() < 0) ThrowWriteError(errno);
    if (const int error = WriteAll(file.Get(), bytes)) ThrowWriteError(error);
}

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes)
{
    const FileStatus status = StatusOf(path);
    if (status.Kind == FileKind::Directory) ThrowWriteError(EISDIR);
    if (status.Kind == FileKind::Other) return WriteInPlace(path, bytes, false);

    // A link is followed: the file it names is replaced, the link stays.
    std::string target = path;
    if (status.Kind == FileKind::Regular) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    // A file that may not be written is not replaced either.
    if (status.Kind == FileKind::Regular && ::access(target.c_str(), W_OK) != 0) ThrowWriteError(errno);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno == EEXIST) continue;
        // A folder that may not be written to, holding a file that may: the file is written into.
        if ((errno == EACCES || errno == EPERM) && status.Kind == FileKind::Regular) return WriteInPlace(target, bytes, true);
        ThrowWriteError(errno);
    }
    FileHandle file(fd);
    struct stat old {};
    if (status.Kind == FileKind::Regular && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    int error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        ThrowWriteError(error);
    }
}

}  // namespace kirune

namespace kirune {

std::string UserStateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/kirune";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/kirune";
    return {};
}

bool MakeFolders(const std::string& path, std::string& problem)
{
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) return true;
    }
}


}  // namespace kirune

