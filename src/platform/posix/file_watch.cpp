// Watching one file with inotify: the folder is watched, since an editor that saves by writing a
// new file and renaming it over the old one leaves a watch on the file itself behind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kirune {

struct FileWatch::State {
    int Notify = -1;
    int Stop[2] = {-1, -1};
    std::string Name;
    std::function<void()> Changed;
    std::thread Thread;

    void Run()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            pollfd sources[2] = {{Notify, POLLIN, 0}, {Stop[0], POLLIN, 0}};
            if (::poll(sources, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (sources[1].revents != 0) return;
            const ssize_t got = ::read(Notify, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                return;
            }
            bool ours = false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && Name == event->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (ours) Changed();
        }
    }
};

FileWatch::FileWatch(const std::string& path, std::function<void()> changed) : state_(std::make_unique<State>())
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    state_->Name = slash == std::string::npos ? path : path.substr(slash + 1);
    state_->Changed = std::move(changed);
    state_->Notify = ::inotify_init1(IN_CLOEXEC);
    if (state_->Notify < 0) throw std::runtime_error(std::string("cannot watch files: ") + std::strerror(errno));
    if (::inotify_add_watch(state_->Notify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        const std::string reason = std::strerror(errno);
        ::close(state_->Notify);
        throw std::runtime_error("cannot watch '" + folder + "': " + reason);
    }
    if (::pipe2(state_->Stop, O_CLOEXEC) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(state_->Notify);
        throw std::runtime_error("cannot watch files: " + reason);
    }
    state_->Thread = std::thread([state = state_.get()] { state->Run(); });
}

FileWatch::~FileWatch()
{
    const char byte = 0;
    if (::write(state_->Stop[1], &byte, 1) < 0) {
        // The thread then ends when the descriptors close under it; nothing else can be done.
    }
    state_->Thread.join();
    ::close(state_->Stop[0]);
    ::close(state_->Stop[1]);
    ::close(state_->Notify);
}

}  // namespace kirune
