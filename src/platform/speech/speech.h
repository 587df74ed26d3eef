// Speech through the system's speech service, in the reader's own voice, rate and language: the
// player never changes those settings.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/encoding.h"
#include "screen/rows.h"
#include "text/text.h"

namespace kirune {

class Speaker {
public:
    virtual ~Speaker() = default;
    // Queued after what is being said; returns at once, so printing keeps its pace.
    virtual void Say(const std::string& utf8) = 0;
    // Silences what is being said and drops what is queued.
    virtual void Stop() = 0;

    // For measurements: told, from any thread, how long each row took from Say until the
    // service had it, where the service says so.
    std::function<void(std::chrono::steady_clock::duration)> OnDelivered;
};

// The system's speech service, or null with the reason in `problem` (one line).
std::unique_ptr<Speaker> OpenSpeaker(std::string& problem);

// Says each completed row that holds text, the answer's echo included (the window shows typing
// to no screen reader).
class SpokenRows : public RowListener {
public:
    explicit SpokenRows(Speaker& speaker) : speaker_(speaker) {}

protected:
    void RowCompleted(const std::string& row, bool) override
    {
        if (HoldsText(row)) speaker_.Say(Cp932ToUtf8(TrimBlanks(row)));
    }

private:
    Speaker& speaker_;
};

}  // namespace kirune
