// kirune-lsp: the language server for Kirune scripts, on standard input and output.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "explore.h"
#include "lsp/message_reader.h"
#include "lsp/server.h"
#include "platform/files.h"

namespace kirune::lsp {

namespace {

constexpr auto kExplorationBudget = std::chrono::milliseconds(1000);
constexpr std::uint64_t kMostPlaythroughs = 500;
constexpr std::uint64_t kLinesPerPlaythrough = 100000;

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Explorations of saved files, one at a time on a thread of their own. A new one cancels the one
// under way, which stops before its next playthrough; each ends within its budget.
class Explorer {
public:
    struct Result {
        std::string Uri;
        std::uint64_t Generation = 0;
        std::vector<Hint> Hints;
    };

    // wake is written to once a result is waiting.
    explicit Explorer(int wake) : wake_(wake), thread_([this] { Work(); }) {}

    ~Explorer()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            cancel_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    void Start(const std::string& uri, const std::string& path, std::uint64_t generation)
    {
        {
            std::lock_guard lock(mutex_);
            job_ = Job{uri, path, generation};
            cancel_ = true;
        }
        ready_.notify_one();
    }

    std::deque<Result> TakeResults()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(results_, {});
    }

private:
    struct Job {
        std::string Uri;
        std::string Path;
        std::uint64_t Generation = 0;
    };

    void Work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return quit_ || job_.has_value(); });
                if (quit_) return;
                job = std::move(*job_);
                job_.reset();
                cancel_ = false;
            }
            const auto deadline = std::chrono::steady_clock::now() + kExplorationBudget;
            const run::Exploration exploration = run::ExploreScript(job.Path, kMostPlaythroughs, 1, kLinesPerPlaythrough,
                                                                    [&] { return !cancel_ && std::chrono::steady_clock::now() < deadline; }, true);
            if (cancel_ || exploration.Failed) continue;
            Result result{job.Uri, job.Generation, {}};
            // The hints keep the line each was found on, so that an edit of that line drops it.
            std::string bytes;
            try {
                bytes = ReadWholeFile(job.Path);
            } catch (const std::exception&) {
                continue;
            }
            std::vector<std::string_view> lines;
            for (std::size_t start = 0, i = 0; i <= bytes.size(); ++i) {
                if (i == bytes.size() || bytes[i] == '\r' || bytes[i] == '\n') {
                    lines.push_back(std::string_view(bytes).substr(start, i - start));
                    if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                    start = i + 1;
                }
            }
            for (const run::ExplorationNote& note : exploration.Notes) {
                // A run that ended as a run should is nothing to point out in the editor.
                // Nor is the command line that replays a stop: the hint says what happened there.
                if (note.ProperEnd || note.Replay) continue;
                result.Hints.push_back({note.Line, note.NeverRun, note.Text, note.Line < lines.size() ? std::string(lines[note.Line]) : std::string()});
            }
            {
                std::lock_guard lock(mutex_);
                if (cancel_) continue;
                results_.push_back(std::move(result));
            }
            const char byte = 1;
            WriteAll(wake_, std::string_view(&byte, 1));
        }
    }

    int wake_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Job> job_;
    std::atomic<bool> cancel_ = false;
    bool quit_ = false;
    std::deque<Result> results_;
    std::thread thread_;
};

int Serve()
{
    int wake[2];
    if (::pipe(wake) != 0) {
        std::fprintf(stderr, "kirune-lsp: %s\n", std::strerror(errno));
        return 1;
    }
    bool outputBroken = false;
    auto send = [&outputBroken](const nlohmann::json& message) {
        if (outputBroken) return;
        const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (!WriteAll(STDOUT_FILENO, frame)) outputBroken = true;
    };
    Explorer explorer(wake[1]);
    Server server(send, [&explorer](const std::string& uri, const std::string& path, std::uint64_t generation) { explorer.Start(uri, path, generation); });
    MessageReader reader;
    std::string buffer(1 << 16, '\0');
    for (;;) {
        // Every whole message that has arrived is handled before the scripts are checked, so
        // that a burst of changes is checked once.
        for (;;) {
            std::optional<Frame> frame = reader.Next();
            if (!frame) break;
            if (!frame->Error.empty()) {
                std::fprintf(stderr, "kirune-lsp: %s; the stream cannot be read on\n", frame->Error.c_str());
                return 1;
            }
            server.Handle(frame->Body);
            if (server.ExitRequested()) return server.ExitStatus();
        }
        pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(sources, 2, 0) == 0) {
            server.PublishChanged();
            // While the client is quiet, the changed scripts are indexed one by one, each time
            // looking whether a message has come in the meantime.
            while (::poll(sources, 2, 0) == 0 && server.IndexOne()) {
            }
            // Nothing to do until the client writes or an exploration ends: sleep on both.
            while (::poll(sources, 2, -1) < 0) {
                if (errno != EINTR) return 1;
            }
        }
        if (outputBroken) return 1;
        if (sources[1].revents & POLLIN) {
            char drain[64];
            if (::read(wake[0], drain, sizeof drain) < 0 && errno != EINTR) return 1;
            for (Explorer::Result& result : explorer.TakeResults()) server.ExplorationFinished(result.Uri, result.Generation, std::move(result.Hints));
        }
        if (sources[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            // The client went away without "exit": end as the protocol says for that.
            if (got <= 0) return 1;
            reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
}

}  // namespace

}  // namespace kirune::lsp

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs("Usage: kirune-lsp [--stdio]\n"
                       "The language server for Kirune scripts: speaks the language server protocol on\n"
                       "standard input and output, for an editor to start. See kirune-lsp(1).\n"
                       "\n"
                       "  --stdio        accepted and ignored: standard input and output is the only\n"
                       "                 channel\n"
                       "  -h, --help     show this help and exit\n"
                       "  --version      show the version and the license and exit\n",
                       stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("kirune-lsp 0.01\nLicense: GPL-3.0-or-later\n", stdout);
            return 0;
        }
        // Editors often pass --stdio; standard input and output is the only channel there is.
        if (argument != "--stdio") {
            std::fprintf(stderr, "kirune-lsp: unknown option '%s'\nTry 'kirune-lsp --help' for more information.\n", argument.c_str());
            return 2;
        }
    }
    // A client that closes its end mid-write must not kill the server before it can end cleanly.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return kirune::lsp::Serve();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kirune-lsp: %s\n", error.what());
        return 1;
    }
}
