#pragma once
// When long work hands control back to the event loop: by time, not by step. A yield (events
// processed, a label repainted) costs more than a 64 KiB read, so yielding after every chunk
// halves a scan; a few milliseconds between yields keeps the window responsive (well inside a
// 16 ms frame) while the work runs at the speed of its reads.

#include <chrono>

namespace tobimaru {

class YieldClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultInterval{4};

    explicit YieldClock(std::chrono::milliseconds interval = kDefaultInterval)
        : interval_(interval), last_(Clock::now()) {}

    /// True once the interval has passed since the last yield (or the clock's start); the clock
    /// then starts counting the next interval. An interval of 0 makes every call due.
    bool due() {
        const Clock::time_point now = Clock::now();
        if (now - last_ < interval_)
            return false;
        last_ = now;
        return true;
    }
    /// Starts the interval afresh, as after a yield.
    void restart() { last_ = Clock::now(); }

private:
    std::chrono::milliseconds interval_;
    Clock::time_point last_;
};

} // namespace tobimaru
