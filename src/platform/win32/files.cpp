// File services on Windows: wide-character paths, the module's own file name, and reading with
// others allowed to read but not to write while the file is open.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <windows.h>

#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/open_error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/file_handle.h"

namespace kirune {

namespace {

// Shares reading only: while this is open, others cannot open the file for writing. An open
// already held for writing makes this one fail.
HANDLE OpenForReading(const std::string& path)
{
    return CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The system's error as the C library words the nearest errno, so that messages read the same
// as on other systems.
std::string Reason(DWORD error)
{
    // Errors not listed read as EIO. For example, ERROR_SHARING_VIOLATION maps to EACCES, so its
    // message is the C library's "permission denied" wording.
    int code = EIO;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        code = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        code = EACCES;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        code = ENAMETOOLONG;
        break;
    case ERROR_INVALID_NAME:
        code = EINVAL;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        code = ENOSPC;
        break;
    case ERROR_WRITE_PROTECT:
        code = EROFS;
        break;
    default:
        break;
    }
    return std::generic_category().message(code);
}

}  // namespace

// Either slash separates folders.
const char* const kPathSeparators = "/\\";

// GetModuleFileNameW returns the buffer's size when it cuts the path short, so the buffer doubles
// (260, 520, ...) until the length fits. Zero means failure and gives an empty string.
std::string ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return win32::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

// True only for something that exists and is not a directory.
bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FindFileAnyCase(const std::string& path)
{
    // The system's own names ignore letter case already.
    return path;
}

// Reads in 64 KiB chunks until ReadFile returns zero bytes, so pipes and devices with no known
// size are read to their end. The reserve is only a hint. Open and read failures go through
// ThrowOpenError.
std::string ReadWholeFile(const std::string& path)
{
    FileHandle file(OpenForReading(path));
    if (file.Get() == INVALID_HANDLE_VALUE) ThrowOpenError(path);
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) < bytes.max_size())
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[1 << 16];
    while (true) {
        DWORD count = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr)) {
            // A pipe whose writer has gone simply ends.
            if (GetLastError() == ERROR_BROKEN_PIPE) return bytes;
            ThrowOpenError(path);
        }
        if (count == 0) return bytes;
        bytes.append(buffer, count);
    }
}

// Checks in the order a read meets problems: a path that cannot be found or reached, then a
// directory, then an actual open with OpenForReading's sharing. nullopt means the file could be
// opened just now.
std::optional<std::string> OpenProblem(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Reason(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::generic_category().message(EISDIR);
    FileHandle file(OpenForReading(path));
    if (file.Get() == INVALID_HANDLE_VALUE) return Reason(GetLastError());
    return std::nullopt;
}

// When the path cannot be opened, Problem is set and Kind is left as FileStatus gives it. Pipes,
// consoles and other non-disk handles are Other, with no size.
FileStatus StatusOf(const std::string& path)
{
    FileStatus status;
    // No access asked for: only the kind and size are read, whoever holds the file open.
    FileHandle file(CreateFileW(win32::Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        status.Problem = Reason(GetLastError());
        return status;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        status.Kind = FileKind::Other;
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) {
        status.Problem = Reason(GetLastError());
        return status;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status.Kind = FileKind::Directory;
    } else {
        status.Kind = FileKind::Regular;
        // High and low halves join: high 1 and low 16 give 4294967312 bytes.
        status.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    return status;
}

// Up to count bytes from the start, in pieces of at most 1 MiB so each fits ReadFile's DWORD. It
// returns fewer when the file is shorter and empty when it cannot be opened, with no error raised.
// Others may keep writing meanwhile.
std::string ReadFilePrefix(const std::string& path, std::size_t count)
{
    FileHandle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (file.Get() != INVALID_HANDLE_VALUE && filled < count) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - filled, 1 << 20));
        if (!ReadFile(file.Get(), bytes.data() + filled, want, &got, nullptr) || got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// When the buffer is too small, GetFullPathNameW returns the size it needs, terminator included,
// so the buffer grows to that and the call repeats. On failure the path comes back unchanged.
std::string AbsolutePath(const std::string& path)
{
    const std::wstring wide = win32::Widen(path);
    std::wstring full(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return win32::Narrow(full);
        }
        full.resize(length);
    }
}

namespace {

[[noreturn]] void ThrowWriteError(DWORD error)
{
    throw std::runtime_error(Reason(error));
}

// Writes all of `bytes` to the open file; the system's error of the failure, or 0.
DWORD WriteAll(HANDLE file, std::string_view bytes)
{
    // A short write drops only what was written, and the rest follows from there.
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
        bytes.remove_prefix(written);
    }
    return 0;
}

// Writes into the file as it stands (emptied first, unless it is a device or a pipe).
void WriteInPlace(const std::string& path, std::string_view bytes, bool truncate)
{
    // Neither mode creates a missing file. OPEN_EXISTING is used for devices and pipes, which
    // cannot be truncated.
    FileHandle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, truncate ? TRUNCATE_EXISTING : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) ThrowWriteError(GetLastError());
    if (const DWORD error = WriteAll(file.Get(), bytes)) ThrowWriteError(error);
}

}  // namespace

// A regular or not yet existing file is replaced by writing a temporary beside it, flushing it and
// moving it over the target. A failure before the move leaves the old contents whole. Directories
// throw; devices and pipes are written in place.
void WriteWholeFile(const std::string& path, std::string_view bytes)
{
    const FileStatus status = StatusOf(path);
    if (status.Kind == FileKind::Directory) throw std::runtime_error(std::generic_category().message(EISDIR));
    if (status.Kind == FileKind::Other) return WriteInPlace(path, bytes, false);

    const std::wstring target = win32::Widen(path);
    // A read-only file is not replaced either (a move would replace it).
    if (status.Kind == FileKind::Regular) {
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ThrowWriteError(ERROR_ACCESS_DENIED);
    }
    std::wstring temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Names run "save.dat.<pid>-0.tmp", then "-1", and so on. CREATE_NEW refuses an existing name,
    // so a leftover temporary is never overwritten; any other error ends the loop.
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // A folder that may not be written to, holding a file that may: the file is written into.
        if (error == ERROR_ACCESS_DENIED && status.Kind == FileKind::Regular) return WriteInPlace(path, bytes, true);
        ThrowWriteError(error);
    }
    DWORD error = 0;
    {
        // The handle closes at the end of this block, so the move acts on a closed, flushed file.
        FileHandle file(handle);
        error = WriteAll(file.Get(), bytes);
        if (error == 0 && !FlushFileBuffers(file.Get())) error = GetLastError();
    }
    // Write-through makes the move return only once it is on disk. On any error the temporary is
    // deleted before the throw.
    if (error == 0 && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) error = GetLastError();
    if (error != 0) {
        DeleteFileW(temporary.c_str());
        ThrowWriteError(error);
    }
}

}  // namespace kirune

namespace kirune {

// The first call gives the size with the terminator, and the second returns the count without it,
// which the resize keeps. An unset or empty LOCALAPPDATA gives an empty string.
std::string UserStateFolder()
{
    const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    folder.resize(::GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size));
    if (folder.empty()) return {};
    return win32::Narrow(folder) + "\\Kirune";
}

// Creates each prefix ending before a separator, searching from index 3 to pass a drive root.
// "C:\\a\\b" creates "C:\\a" and then "C:\\a\\b". An existing folder is no error, and the first
// other failure stops with its reason in problem.
bool MakeFolders(const std::string& path, std::string& problem)
{
    for (std::size_t end = path.find_first_of("\\/", 3);; end = path.find_first_of("\\/", end + 1)) {
        const std::string part = path.substr(0, end);
        if (!::CreateDirectoryW(win32::Widen(part).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            problem = Reason(::GetLastError());
            return false;
        }
        if (end == std::string::npos) return true;
    }
}


}  // namespace kirune

