// File services on Windows: wide-character paths, the module's own file name, and reading with
// others allowed to read but not to write while the file is open.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <windows.h>

#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/open_error.h"
#include "platform/win32/wide_text.h"

namespace kirune {

namespace {

// Closes a file handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

HANDLE OpenForReading(const std::string& path)
{
    return CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The system's error as the C library words the nearest errno, so that messages read the same
// as on other systems.
std::string Reason(DWORD error)
{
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
    default:
        break;
    }
    return std::generic_category().message(code);
}

}  // namespace

const char* const kPathSeparators = "/\\";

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

std::optional<std::string> OpenProblem(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Reason(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::generic_category().message(EISDIR);
    FileHandle file(OpenForReading(path));
    if (file.Get() == INVALID_HANDLE_VALUE) return Reason(GetLastError());
    return std::nullopt;
}

std::FILE* OpenForWriting(const std::string& path)
{
    return _wfopen(win32::Widen(path).c_str(), L"wb");
}

}  // namespace kirune

namespace kirune {

std::string UserStateFolder()
{
    const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    folder.resize(::GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size));
    if (folder.empty()) return {};
    return Narrow(folder) + "\\Kirune";
}

bool MakeFolders(const std::string& path, std::string& problem)
{
    for (std::size_t end = path.find_first_of("\\/", 3);; end = path.find_first_of("\\/", end + 1)) {
        const std::string part = path.substr(0, end);
        if (!::CreateDirectoryW(Widen(part).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            problem = Reason(::GetLastError());
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& problem)
{
    const std::wstring target = Widen(path);
    const std::wstring temporary = target + L".new";
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = Reason(::GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool ok = bytes.size() <= MAXDWORD && ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && ::FlushFileBuffers(file);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok || !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        problem = Reason(ok ? ::GetLastError() : error);
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kirune

namespace kirune {

std::string AbsolutePath(const std::string& path)
{
    const std::wstring wide = Widen(path);
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    return full.empty() ? path : Narrow(full);
}

}  // namespace kirune
