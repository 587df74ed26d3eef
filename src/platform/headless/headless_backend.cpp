// A backend without a display: a virtual clock, scripted events and a captured picture.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "platform/controls.h"
#include "platform/field_overlay.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace kirune {

// now_ and start_ both begin at startTime, and origin_ is the steady-clock instant that real-clock
// time is measured from.
HeadlessBackend::HeadlessBackend(std::uint32_t startTime, Clock clock)
    : ExePath(ExecutablePath()), now_(startTime), start_(startTime), clock_(clock), origin_(std::chrono::steady_clock::now())
{
}

void HeadlessBackend::ReadRealClock()
{
    // The virtual time is the start plus the real milliseconds since construction; the cast keeps
    // only the low 32 bits, so it wraps as the clock does.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin_);
    now_ = start_ + static_cast<std::uint32_t>(elapsed.count());
}

void HeadlessBackend::At(std::uint32_t time, Event event)
{
    // Times are counted from the clock's start, so a test may start the clock just below the wrap.
    const std::uint32_t offset = time;
    // Comparing offsets from start_ keeps the order right across a wrap, and upper_bound places an
    // event after those already at the same time, so events given for one instant arrive in the
    // order they were added.
    auto position = std::upper_bound(scripted_.begin(), scripted_.end(), offset,
                                     [this](std::uint32_t t, const Scripted& s) { return t < s.Time - start_; });
    // The stored time is start_ + offset, modulo 2^32.
    scripted_.insert(position, Scripted{start_ + offset, std::move(event)});
}

void HeadlessBackend::PressKeyAt(std::uint32_t time, std::uint16_t key, TShiftState shift)
{
    At(time, Event{EventKind::KeyDown, key, shift, {}});
    At(time, Event{EventKind::KeyUp, key, shift, {}});
}

void HeadlessBackend::TypeLineAt(std::uint32_t time, const std::string& cp932)
{
    // Same time, so the text arrives first, then Return's KeyDown and KeyUp.
    At(time, Event{EventKind::TypeText, 0, 0, cp932});
    PressKeyAt(time, kKeyReturn);
}

void HeadlessBackend::DropFileAt(std::uint32_t time, const std::string& path)
{
    At(time, Event{EventKind::DropFile, 0, 0, path});
}

void HeadlessBackend::FileChangedAt(std::uint32_t time)
{
    At(time, Event{EventKind::FileChanged, 0, 0, watched_});
}

void HeadlessBackend::CloseAt(std::uint32_t time)
{
    At(time, Event{EventKind::CloseRequest, 0, 0, {}});
}

std::optional<Event> HeadlessBackend::PollEvent()
{
    if (clock_ == Clock::Real) ReadRealClock();
    // Due means its offset is no greater than now's. For example, with start 0xFFFFFFF0, an event
    // at offset 0x20 is stored as 0x10; at now_ 0x05 the offset is 0x15, so it is not due yet.
    while (!scripted_.empty() && scripted_.front().Time - start_ <= now_ - start_) {
        ready_.push_back(std::move(scripted_.front().Payload));
        scripted_.erase(scripted_.begin());
    }
    if (ready_.empty()) return std::nullopt;
    Event event = std::move(ready_.front());
    ready_.pop_front();
    return event;
}

bool HeadlessBackend::WaitEvent(std::optional<std::uint32_t> timeoutMs)
{
    if (clock_ == Clock::Real) ReadRealClock();
    if (!ready_.empty()) return true;
    if (!scripted_.empty() && scripted_.front().Time - start_ <= now_ - start_) return true;
    // OnRest is asked only for an unbounded wait; a true from it ends the wait.
    if (!timeoutMs && OnRest && OnRest()) return true;
    std::optional<std::uint32_t> wait = timeoutMs;
    if (!scripted_.empty()) {
        // The event is not yet due, so this unsigned difference does not wrap.
        const std::uint32_t untilEvent = scripted_.front().Time - now_;
        if (!wait || untilEvent < *wait) wait = untilEvent;
    }
    // No timeout and nothing scripted: nothing can ever arrive.
    if (!wait) return false;
    if (clock_ == Clock::Real) {
        // Sleep to the start of the millisecond the wait ends at; nothing else can arrive sooner.
        const std::uint64_t until = std::uint64_t{now_ - start_} + *wait;
        std::this_thread::sleep_until(origin_ + std::chrono::milliseconds(until));
        ReadRealClock();
        return true;
    }
    // The virtual clock jumps straight to the event or the timeout.
    now_ += *wait;
    return true;
}

void HeadlessBackend::OpenWindow(int, int, const std::string& caption)
{
    caption_ = caption;
}

void HeadlessBackend::ShowMainWindow()
{
    shown_ = true;
    // Queued directly, so it comes out ahead of scripted events that become due later.
    ready_.push_back(Event{EventKind::Expose, 0, 0, {}});
}

void HeadlessBackend::Present(const TBitmap& client, const TRect&)
{
    // Only a pointer is kept; Composite reads the bitmap as it is at that time.
    picture_ = &client;
    ++presents_;
    if (OnPresent) OnPresent();
}

TBitmap HeadlessBackend::Composite() const
{
    // Before any present, a new all-black 640 by 480 bitmap is used.
    return WithField(picture_ != nullptr ? *picture_ : TBitmap(640, 480), field_);
}

void HeadlessBackend::ShowErrorBox(const std::string& caption, const std::string& message)
{
    errors_.push_back({caption, message});
    if (EchoErrors) std::cerr << Cp932ToUtf8(caption) << ": " << Cp932ToUtf8(message) << '\n';
}

}  // namespace kirune
