/*
 * Paces nested runs of long work and decides what a close does meanwhile. Events handled during a
 * yield may stop the work, so checkpoint and yieldNow test stopped() again afterwards.
 */
#include "ui/long_work.h"

namespace tobimaru::ui {

bool LongWork::checkpoint() {
    if (!stopped() && clock_.due())
        pump_.yield();
    return !stopped();
}

bool LongWork::yieldNow() {
    if (!stopped()) {
        pump_.yield();
        clock_.restart();
    }
    return !stopped();
}

bool LongWork::requestClose(std::function<void()> closeLater) {
    switch (policy_) {
    case ClosePolicy::Refuse:
        return !running();
    case ClosePolicy::Defer:
        if (!running())
            return true;
        closeLater_ = std::move(closeLater);
        return false;
    case ClosePolicy::Stop:
        closed_ = true;
        return true;
    }
    return true;
}

void LongWork::endThen(std::function<void()> then) {
    if (!running()) {
        then();
        return;
    }
    stop();
    closeLater_ = std::move(then);
}

void LongWork::reopen() {
    closeLater_ = nullptr;
    closed_ = false;
    stopped_ = false;
}

void LongWork::begin() {
    // Only the outermost run clears a stop; a nested one leaves it standing.
    if (depth_++ == 0) {
        stopped_ = false;
        clock_.restart();
    }
}

void LongWork::end() {
    if (--depth_ > 0)
        return;
    // Emptied before the call, so the callback runs once and may register another.
    if (auto closeLater = std::exchange(closeLater_, nullptr))
        closeLater();
}

} // namespace tobimaru::ui
