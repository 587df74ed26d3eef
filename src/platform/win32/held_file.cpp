// A file's bytes held unchanged on Windows: read straight into memory of the program's own, with
// others allowed to read the file but not to write it while it is read. Windows has no way to be
// told before another program writes a file that is open only for reading, short of refusing
// that program the file for as long as the player runs, so the bytes are a copy.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/held_file.h"

#include <cstdlib>
#include <new>
#include <utility>
#include <windows.h>

#include "platform/open_error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/file_handle.h"

namespace kirune {

struct HeldFile::Hold {
    char* copy = nullptr;
    std::size_t size = 0;
    ~Hold() { std::free(copy); }
};

HeldFile::HeldFile() = default;
HeldFile::HeldFile(HeldFile&& other) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&& other) noexcept = default;
HeldFile::~HeldFile() = default;

HeldFile HeldFile::Open(const std::string& path)
{
    FileHandle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) ThrowOpenError(path);
    HeldFile held;
    held.hold_ = std::make_unique<Hold>();
    Hold& hold = *held.hold_;
    // The bytes go straight from the file into the memory that keeps them, sized once from the
    // file's size (one byte more, so that the end is seen without growing); a pipe grows.
    LARGE_INTEGER size{};
    std::size_t capacity = std::size_t{1} << 16;
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) < SIZE_MAX / 2)
        capacity = static_cast<std::size_t>(size.QuadPart) + 1;
    hold.copy = static_cast<char*>(std::malloc(capacity));
    if (hold.copy == nullptr) throw std::bad_alloc();
    while (true) {
        if (hold.size == capacity) {
            char* grown = static_cast<char*>(std::realloc(hold.copy, capacity * 2));
            if (grown == nullptr) throw std::bad_alloc();
            hold.copy = grown;
            capacity *= 2;
        }
        const std::size_t room = capacity - hold.size;
        const DWORD ask = room > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(room);
        DWORD count = 0;
        if (!ReadFile(file.Get(), hold.copy + hold.size, ask, &count, nullptr)) {
            // A pipe whose writer has gone simply ends.
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            ThrowOpenError(path);
        }
        if (count == 0) break;
        hold.size += count;
    }
    return held;
}

const char* HeldFile::Data() const
{
    return hold_ && hold_->size > 0 ? hold_->copy : nullptr;
}

std::size_t HeldFile::Size() const
{
    return hold_ ? hold_->size : 0;
}

bool HeldFile::SharesTheFileCache() const
{
    return false;
}

void PreferHugePages(void*, std::size_t)
{
    // Large pages on Windows are locked in memory, committed whole when allocated and need a
    // privilege that accounts do not have by default: not worth it for a script.
}

}  // namespace kirune
