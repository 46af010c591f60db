#pragma once
// The pattern scan's chunk loop with a reader thread, for the benchmarks that compare it with the
// scan in order (PatternScan::scanRange): the next chunk is read on a thread of its own while the
// current one is searched and its matches are handed on. The chunks, matches, progress and
// checkpoints are those of the scan in order; a stop may leave one chunk read ahead and unused.
// The reader rests while `progress` and the pacer's checkpoint run, so they may use the process
// API; `matches` and `match` run while it reads and must not. The windows scan in order: on a
// shared two-core machine the reader lost (bench/BASELINE.md).

#include "locate/chunk_source.h"
#include "locate/pattern_match.h"
#include "locate/pattern_scan.h"
#include "process/work_pacer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tobimaru {

/// Fetches the chunks of a scan on a thread of its own, one ahead of the chunk being searched.
///
/// The scan posts the address of the next chunk, searches the current one while the thread
/// reads, waits for the read to finish before it yields (so the process API is used by one
/// thread at a time), and then takes the chunk.
class ChunkReader {
public:
    using Chunk = ChunkSource::Chunk;

    explicit ChunkReader(ChunkSource& source) : source_(source), thread_([this] { run(); }) {}
    ~ChunkReader() {
        quit_.store(true, std::memory_order_release);
        signal();
        thread_.join();
    }

    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    /// Starts reading the chunk at `at`. Only one read is in flight at a time.
    void post(WideAdrs at) {
        request_ = at;
        state_.store(kRequested, std::memory_order_release);
        signal();
    }

    /// Waits until the posted read (if any) has finished; rethrows what it threw.
    void finish() {
        if (state_.load(std::memory_order_acquire) == kIdle)
            return;
        waitFor([this] { return state_.load(std::memory_order_acquire) == kDone; });
        if (error_) {
            std::exception_ptr error = std::exchange(error_, nullptr);
            state_.store(kIdle, std::memory_order_relaxed);
            std::rethrow_exception(error);
        }
    }

    /// Waits for the posted read and hands over its chunk, valid until the read after the next
    /// post has finished.
    Chunk take() {
        finish();
        state_.store(kIdle, std::memory_order_relaxed);
        return result_;
    }

private:
    enum : int { kIdle, kRequested, kDone };

    /// Waits until `ready` holds. A hand-over between the two threads comes within microseconds
    /// (a read, a search, a yield), and waking a sleeping thread can take longer than the
    /// search the reader hides, so each side spins a while before it sleeps.
    template <class Ready> void waitFor(Ready ready) {
        for (int spin = 0; spin < kSpins; ++spin) {
            if (ready())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
        std::unique_lock lock(mutex_);
        wake_.wait(lock, ready);
    }

    /// Wakes a side that sleeps in waitFor. The state it waits on changed before the lock is
    /// taken, so a waiter either sees the change or is asleep when notified.
    void signal() {
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }

    void run() {
        for (;;) {
            waitFor([this] {
                return quit_.load(std::memory_order_acquire) ||
                       state_.load(std::memory_order_acquire) == kRequested;
            });
            if (quit_.load(std::memory_order_acquire))
                return;
            try {
                result_ = source_.fetch(request_);
            } catch (...) {
                result_ = Chunk{};
                error_ = std::current_exception();
            }
            state_.store(kDone, std::memory_order_release);
            signal();
        }
    }

    ChunkSource& source_;
    // A few microseconds of pause instructions: long enough for a hand-over that is due, short
    // enough not to take a shared core from other work.
    static constexpr int kSpins = 100;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> state_{kIdle};
    std::atomic<bool> quit_{false};
    // Handed over through state_: the request by post, the result by the reader.
    WideAdrs request_ = 0;
    Chunk result_;
    std::exception_ptr error_;
    std::thread thread_; // last: starts once everything above exists
};

/// PatternScan::scanRange for `pattern`, reading ahead; ScanBuff is not kept.
inline PatternScan::End readAheadScanRange(platform::ProcessApi& api, platform::Handle handle,
                                           const SearchPattern& pattern, WideAdrs start,
                                           WideAdrs end, const PatternScan::Hooks& hooks,
                                           WorkPacer& pacer) {
    const std::int32_t length = pattern.SearchLen;
    if (length <= 0 || length > SearchPattern::kCapacity)
        return PatternScan::End::Finished;
    const PatternMatcher matcher(pattern.SearchData.data(), static_cast<std::size_t>(length));
    std::vector<std::uint32_t> found;
    std::vector<WideAdrs> foundAdrs;
    ChunkSource source(api, handle);
    ChunkReader reader(source);
    bool posted = false; // the reader has the next chunk's address
    WideAdrs current = start;
    for (;;) {
        if (hooks.progress)
            hooks.progress(current);
        if (!posted)
            reader.post(current);
        posted = false;
        const ChunkReader::Chunk chunk = reader.take();
        if (chunk.walkEnded || (chunk.address > end && chunk.address > current))
            return PatternScan::End::Finished;
        current = chunk.address;
        const ChunkStep step = stepAfter(chunk.read, length);
        const WideAdrs next = current + step.advance;
        if (next <= end) {
            reader.post(next);
            posted = true;
        }
        found.clear();
        if (step.positions > 0 && (hooks.matches || hooks.match))
            matcher.findAll(chunk.data, static_cast<std::size_t>(step.positions), found);
        if (!found.empty()) {
            foundAdrs.clear();
            for (std::uint32_t position : found)
                foundAdrs.push_back(current + static_cast<WideAdrs>(position));
            if (hooks.matches)
                hooks.matches(foundAdrs);
            else
                for (WideAdrs at : foundAdrs)
                    hooks.match(at);
        }
        current = next;
        // The checkpoint runs event handlers that may use the process API: no read is in flight.
        reader.finish();
        if (!pacer.checkpoint())
            return PatternScan::End::Stopped;
        if (current > end)
            return PatternScan::End::Finished;
    }
}

} // namespace tobimaru
