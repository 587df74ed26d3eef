// Watching one file for changes on disk, on a thread of its own that sleeps until the system
// reports one. One implementation per system (posix/: inotify on Linux).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kirune {

class FileWatch {
public:
    // Calls changed, on the watching thread, after each write to the file that ends (its writer
    // closed it) and each time another file is moved or written into its place, as editors
    // save. Throws std::runtime_error when the system cannot watch it.
    FileWatch(const std::string& path, std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kirune
