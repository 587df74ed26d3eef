// Speech through speech-dispatcher. Its own address (SPEECHD_ADDRESS or the user's default) and
// settings apply. Rows go out from a thread of their own, so a slow or stalled service never
// holds up printing; Stop drops what the thread has not sent yet and cancels the rest.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/speech/speech.h"

namespace kirune {

namespace {

class DispatcherSpeaker : public Speaker {
public:
    explicit DispatcherSpeaker(SPDConnection* connection) : connection_(connection), sender_([this] { Send(); }) {}

    ~DispatcherSpeaker() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        sender_.join();
        spd_close(connection_);
    }

    void Say(const std::string& utf8) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({utf8, std::chrono::steady_clock::now()});
        }
        wake_.notify_one();
    }

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        // Taken by the thread, which alone talks to the service.
        cancel_ = true;
        wake_.notify_one();
    }

private:
    void Send()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return ending_ || cancel_ || !queue_.empty(); });
            // Rows still queued at the end are said: the run is over, the story is not.
            if (cancel_) {
                cancel_ = false;
                lock.unlock();
                spd_cancel(connection_);
                lock.lock();
                continue;
            }
            if (queue_.empty()) break;
            const Row row = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            // Returns once the service has queued the row. Rows of this priority queue behind each
            // other; rows of the "text" priority would cut each other off and only the last be said.
            if (spd_say(connection_, SPD_MESSAGE, row.Text.c_str()) >= 0) {
                if (OnDelivered) OnDelivered(std::chrono::steady_clock::now() - row.Queued);
            } else if (!lost_) {
                lost_ = true;
                std::fputs("kirune: no speech: the speech service stopped answering; playing on without it\n", stderr);
            }
            lock.lock();
        }
    }

    struct Row {
        std::string Text;
        std::chrono::steady_clock::time_point Queued;
    };

    SPDConnection* connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Row> queue_;
    bool cancel_ = false;
    bool lost_ = false;  // said once
    bool ending_ = false;
    std::thread sender_;
};

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker(std::string& problem)
{
    char* error = nullptr;
    // No address given: the service's own (SPEECHD_ADDRESS, else the user's default), started
    // when the system lets it be started on demand.
    SPDConnection* connection = spd_open2("kirune", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    if (connection == nullptr) {
        problem = error != nullptr ? error : "speech-dispatcher cannot be reached";
        std::free(error);
        while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' ')) problem.pop_back();
        return nullptr;
    }
    std::free(error);
    return std::make_unique<DispatcherSpeaker>(connection);
}

}  // namespace kirune
