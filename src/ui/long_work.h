#pragma once
// Long work on the user-interface thread: one way to run it, pace it and end it for every window.
//
// The event pump hands control to the event loop once and counts the yields in progress; the
// bounded re-entry of timer ticks (ReentryGuard) reads that count. A window's LongWork runs its
// long actions (a scan, the fast update loop, a comparison pass, the jog loop): the work calls
// checkpoint() between steps, which yields when the yield clock says so (by time, so yielding
// costs little beside the work) and tells the work to end once it was stopped. What a close does
// while work runs is the window's declared policy.

#include "process/work_pacer.h"
#include "process/yield_clock.h"

#include <chrono>
#include <functional>
#include <utility>

namespace tobimaru::ui {

class EventPump {
public:
    /// `processEvents` runs pending events once (QCoreApplication::processEvents in the program).
    explicit EventPump(std::function<void()> processEvents)
        : processEvents_(std::move(processEvents)) {}

    /// Replaces what a yield runs (tests script what happens at each yield).
    void setProcessEvents(std::function<void()> processEvents) {
        processEvents_ = std::move(processEvents);
    }

    void yield() {
        ++depth_;
        processEvents_();
        --depth_;
    }
    /// How many yields are in progress, one inside the other.
    const int& depth() const { return depth_; }

private:
    std::function<void()> processEvents_;
    int depth_ = 0;
};

/// What closing a window does while its long work runs.
enum class ClosePolicy {
    Refuse, ///< the window stays open; the user stops the work first
    Defer,  ///< the window closes when the running step has ended
    Stop,   ///< the work ends at its next checkpoint and the window closes at once
};

class LongWork final : public WorkPacer {
public:
    LongWork(EventPump& pump, ClosePolicy policy,
             std::chrono::milliseconds yieldInterval = YieldClock::kDefaultInterval)
        : pump_(pump), policy_(policy), clock_(yieldInterval) {}

    /// Runs `work(pacer)`. Runs may nest (a timer tick inside the fast loop's yield); a new
    /// outermost run starts unstopped unless the window was closed.
    template <class Work> decltype(auto) run(Work&& work) {
        Scope scope(*this);
        return std::forward<Work>(work)(static_cast<WorkPacer&>(*this));
    }
    bool running() const { return depth_ > 0; }

    /// Yields when the yield clock is due; false once the work is stopped.
    bool checkpoint() override;
    /// Yields now, whatever the clock: for work that yields at fixed points (after each line of
    /// a timer tick, after each pass of the fast loop). False once the work is stopped.
    bool yieldNow();

    /// Ends the running work at its next checkpoint (a Stop button).
    void stop() { stopped_ = true; }
    /// True once stop() was called during the current run, or the window closed.
    bool stopped() const { return stopped_ || closed_; }
    /// True once a close with the Stop policy went through: the window's work is over for good.
    bool closed() const { return closed_; }

    /// The window is asked to close; true when it may close now. Refuse: only while nothing
    /// runs. Defer: the same, and while work runs `closeLater` is called once it has ended.
    /// Stop: always; the running work ends at its next checkpoint and no work runs again.
    bool requestClose(std::function<void()> closeLater = {});
    /// Ends the running work at its next checkpoint and calls `then` once it has ended; calls it
    /// at once when nothing runs (a window closing with its owner, whatever its own policy).
    void endThen(std::function<void()> then);
    /// Clears a deferred close and the closed state (a window opened again).
    void reopen();

    ClosePolicy policy() const { return policy_; }

private:
    class Scope {
    public:
        explicit Scope(LongWork& work) : work_(work) { work_.begin(); }
        ~Scope() { work_.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LongWork& work_;
    };
    void begin();
    void end();

    EventPump& pump_;
    ClosePolicy policy_;
    YieldClock clock_;
    int depth_ = 0;
    bool stopped_ = false;
    bool closed_ = false;
    std::function<void()> closeLater_;
};

} // namespace tobimaru::ui
