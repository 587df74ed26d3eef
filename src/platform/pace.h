// The script's clock: the backend's clock, held still while the reader looks at something else
// (the backlog, the help), and moved ahead over every wait while the reader hurries. A script
// only ever reads this clock, so it can tell neither.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kirune {

class Pace {
public:
    // The script's time at the backend's time `real`.
    std::uint32_t Now(std::uint32_t real) const { return holds_ > 0 ? heldAt_ : real + offset_; }

    // Holds nest: the clock runs again when the last hold is released, from where it stopped.
    void Hold(std::uint32_t real)
    {
        if (holds_++ == 0) heldAt_ = real + offset_;
    }
    void Release(std::uint32_t real)
    {
        if (holds_ == 0) return;
        if (--holds_ == 0) offset_ = heldAt_ - real;
    }
    bool Held() const { return holds_ > 0; }

    // While hurrying, a wait for the clock takes no time: the clock jumps to its end instead.
    bool Hurrying() const { return hurrying_; }
    void SetHurrying(bool hurrying) { hurrying_ = hurrying; }
    void Skip(std::uint32_t ms) { offset_ += ms; }

private:
    std::uint32_t offset_ = 0;
    std::uint32_t heldAt_ = 0;
    int holds_ = 0;
    bool hurrying_ = false;
};

}  // namespace kirune
