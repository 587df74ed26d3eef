// A file's bytes, held as they were when it was opened for as long as the holder lives, whatever
// then happens to the file; and the hint that makes large arrays cheap to fill. One
// implementation per system (posix/, win32/).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kirune {

class HeldFile {
public:
    HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    // The bytes of the file at path. A file truncated, rewritten, replaced or deleted afterwards
    // changes none of them. Throws EFOpenError "ファイル %s は開けません" when it cannot be opened
    // or read.
    static HeldFile Open(const std::string& path);

    // Null when there are no bytes.
    const char* Data() const;
    std::size_t Size() const;
    // True while the bytes are the system's own cache of the file, which the program shares with
    // every reader of it instead of keeping a copy; false for a copy of its own.
    bool SharesTheFileCache() const;

    struct Hold;

private:
    std::unique_ptr<Hold> hold_;
};

// Asks the system to back [memory, memory + bytes) with huge pages where it can, so that filling
// a large array takes a few page faults instead of one every 4 KiB. Only a hint.
void PreferHugePages(void* memory, std::size_t bytes);

}  // namespace kirune
