#pragma once
// How long work (a scan, a snapshot read, a loop of writes) meets the rest of the program between
// its steps. The work calls checkpoint() after each step; the window running it decides whether
// that hands control to the event loop (by time) and whether the work should go on. The work
// itself never learns how events are processed.

namespace tobimaru {

class WorkPacer {
public:
    virtual ~WorkPacer() = default;
    /// Between two steps: may let other events run; false when the work is to end now.
    virtual bool checkpoint() = 0;
};

/// Work run to its end with no events in between (tests, benchmarks, tools without a window).
class UnpacedWork final : public WorkPacer {
public:
    bool checkpoint() override { return true; }
};

} // namespace tobimaru
