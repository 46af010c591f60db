#include "locate/pattern_scan.h"

#include "locate/pattern_match.h"
#include "process/memory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tobimaru {

namespace {

/// Chunks are read up to a page boundary, and the next read starts there.
constexpr WideAdrs kPage = 4096;

WideAdrs alignUp(WideAdrs at) {
    return (at + kPage - 1) / kPage * kPage;
}

/// Where a scan's chunks come from: the bytes at an address up to 65536, with unreadable memory
/// skipped region by region (one query each), or the end of the walk.
///
/// Reads are page-aligned: a chunk is made of the bytes the previous read brought beyond the
/// previous chunk (its overlap, and those up to the next page boundary) and one read from there
/// up to the page boundary after the chunk's end. When the previous read stopped at unreadable
/// memory, the carried bytes are all there is and nothing is read. So each byte is read once,
/// and every read after the first of a readable stretch starts and ends on a page boundary.
class ChunkSource {
public:
    struct Chunk {
        WideAdrs address = 0; ///< where the chunk begins, after any skip
        std::int32_t read = 0;
        bool walkEnded = false; ///< a region walk did not advance: no chunk
        const std::uint8_t* data = nullptr;
    };

    ChunkSource(platform::ProcessApi& api, platform::Handle handle) : api_(api), handle_(handle) {}

    /// The chunk at `at`. Its data stay valid until the fetch after the next one: a fetch writes
    /// the other buffer and only reads this one.
    Chunk fetch(WideAdrs at) {
        constexpr auto kChunk = static_cast<WideAdrs>(PatternScan::kChunkSize);
        std::uint8_t* const buff = buffers_[spare_].get();
        Chunk chunk;
        for (;;) {
            std::size_t have = 0;
            if (held_ > 0 && at >= heldAt_ && at < heldAt_ + static_cast<WideAdrs>(held_)) {
                have = held_ - static_cast<std::size_t>(at - heldAt_);
                std::memcpy(buff, buffers_[1 - spare_].get() + (at - heldAt_), have);
            }
            bool cut = heldCut_ && have > 0;
            if (!cut && have < static_cast<std::size_t>(kChunk)) {
                const WideAdrs from = at + static_cast<WideAdrs>(have);
                const auto want = static_cast<std::int32_t>(alignUp(at + kChunk) - from);
                const std::int32_t got = ReadMemBlock(api_, handle_, from, want, buff + have);
                have += static_cast<std::size_t>(got);
                cut = got < want;
            }
            if (have > 0) {
                heldAt_ = at;
                held_ = have;
                heldCut_ = cut;
                spare_ = 1 - spare_;
                chunk.address = at;
                chunk.read = static_cast<std::int32_t>(std::min<std::size_t>(have, kChunk));
                chunk.data = buff;
                return chunk;
            }
            held_ = 0;
            const WideAdrs unreadable = at;
            if (NextRegionAdrs(api_, handle_, at) <= unreadable) {
                // End of the address space, or a failed query: the walk cannot go on.
                chunk.walkEnded = true;
                return chunk;
            }
        }
    }

private:
    platform::ProcessApi& api_;
    const platform::Handle handle_;
    // Two buffers, each a chunk and the rest of its last page: the last chunk fetched (holding
    // the bytes the next fetch carries over) and the one the next fetch writes. Only bytes a
    // read or the carry wrote are ever looked at, so they are not cleared first.
    static constexpr auto kBufferSize = static_cast<std::size_t>(PatternScan::kChunkSize + kPage);
    std::unique_ptr<std::uint8_t[]> buffers_[2] = {
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize),
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)};
    int spare_ = 0;
    WideAdrs heldAt_ = 0;  ///< address of the last chunk fetched ...
    std::size_t held_ = 0; ///< ... and how many bytes it holds
    bool heldCut_ = false; ///< the read that filled it stopped at unreadable memory
};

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

/// The chunks of one scan, read when each is due or, with a reader thread, one ahead. The scan's
/// chunk loop is the same either way: it says which chunk it takes, which one comes next (where
/// the reader starts on it at once) and when the process API must be left alone (before it
/// yields to the event loop).
class ChunkFeed {
public:
    using Chunk = ChunkSource::Chunk;

    ChunkFeed(platform::ProcessApi& api, platform::Handle handle, bool readAhead)
        : source_(api, handle) {
        if (readAhead)
            reader_.emplace(source_);
    }
    ChunkFeed(const ChunkFeed&) = delete;
    ChunkFeed& operator=(const ChunkFeed&) = delete;

    /// The chunk at `at`: the one read ahead when it was announced by `next`, else read now.
    Chunk take(WideAdrs at) {
        if (!reader_)
            return source_.fetch(at);
        if (!posted_)
            reader_->post(at);
        posted_ = false;
        return reader_->take();
    }
    /// The chunk the scan takes next; the reader (if any) starts on it while this one is searched.
    void next(WideAdrs at) {
        if (!reader_)
            return;
        reader_->post(at);
        posted_ = true;
    }
    /// Waits for a read in flight: after this the process API is free for the window's thread.
    void rest() {
        if (reader_)
            reader_->finish();
    }

private:
    ChunkSource source_;
    std::optional<ChunkReader> reader_; // after the source it reads from
    bool posted_ = false;               // the reader has the next chunk's address
};

/// The number of start positions of a chunk of `read` bytes, and how far the next chunk begins
/// after it: a whole chunk leaves its last `length` bytes to the next one.
struct Step {
    std::int32_t positions;
    std::int32_t advance;
};

Step stepAfter(std::int32_t read, std::int32_t length) {
    if (read == PatternScan::kChunkSize)
        return {PatternScan::kChunkSize - length, PatternScan::kChunkSize - length};
    return {std::max(read - length + 1, 0), read};
}

} // namespace

const PatternMatcher& PatternScan::matcher() const {
    if (!matcher_ || matcherPattern_.SearchLen != pattern.SearchLen ||
        matcherPattern_.SearchData != pattern.SearchData) {
        matcherPattern_ = pattern;
        matcher_.emplace(pattern.SearchData.data(), static_cast<std::size_t>(pattern.SearchLen));
    }
    return *matcher_;
}

void PatternScan::SearchCore(WideAdrs ad, std::int32_t lmt, const MatchFn& onMatch) const {
    std::vector<WideAdrs> found;
    SearchCore(ad, lmt, found);
    for (WideAdrs at : found)
        onMatch(at);
}

void PatternScan::SearchCore(WideAdrs ad, std::int32_t lmt, std::vector<WideAdrs>& out) const {
    const std::int32_t length = pattern.SearchLen;
    if (length <= 0 || length > SearchPattern::kCapacity || lmt <= 0)
        return;
    // A match starting at the last position tested must end inside the buffer.
    const auto positions = static_cast<std::size_t>(
        std::min<std::int64_t>(lmt, static_cast<std::int64_t>(ScanBuff.size()) - length + 1));
    if (positions == 0 || positions > ScanBuff.size())
        return;
    found_.clear();
    matcher().findAll(ScanBuff.data(), positions, found_);
    for (std::uint32_t position : found_)
        out.push_back(ad + static_cast<WideAdrs>(position));
}

void PatternScan::searchChunk(const std::uint8_t* data, std::size_t positions, WideAdrs ad,
                              const Hooks& hooks) {
    if (positions == 0 || (!hooks.matches && !hooks.match))
        return;
    found_.clear();
    matcher().findAll(data, positions, found_);
    if (found_.empty())
        return;
    foundAdrs_.clear();
    for (std::uint32_t position : found_)
        foundAdrs_.push_back(ad + static_cast<WideAdrs>(position));
    if (hooks.matches) {
        hooks.matches(foundAdrs_);
        return;
    }
    for (WideAdrs at : foundAdrs_)
        hooks.match(at);
}

void PatternScan::keepLastChunk(const std::uint8_t* data, std::int32_t read) {
    if (data != nullptr)
        std::memcpy(ScanBuff.data(), data, static_cast<std::size_t>(read));
}

PatternScan::End PatternScan::scanRange(platform::ProcessApi& api, platform::Handle handle,
                                        WideAdrs start, WideAdrs end, const Hooks& hooks,
                                        WorkPacer& pacer) {
    const std::int32_t length = pattern.SearchLen;
    if (length <= 0 || length > SearchPattern::kCapacity)
        return End::Finished;
    ChunkFeed feed(api, handle, readAhead);
    ChunkFeed::Chunk last; // the last chunk searched
    WideAdrs current = start;
    End ended = End::Finished;
    for (;;) {
        if (hooks.progress)
            hooks.progress(current);
        const ChunkFeed::Chunk chunk = feed.take(current);
        if (chunk.walkEnded)
            break; // end of the address space, or a failed query: the walk cannot go on
        if (chunk.address > end && chunk.address > current) {
            // The walk passed over unreadable memory to a chunk beyond the end: it is outside
            // the range.
            break;
        }
        current = chunk.address;
        last = chunk;

        const Step step = stepAfter(chunk.read, length);
        const WideAdrs next = current + step.advance;
        if (next <= end)
            feed.next(next);
        searchChunk(chunk.data, static_cast<std::size_t>(step.positions), current, hooks);
        current = next;

        // The checkpoint runs event handlers that may use the process API: no read is in flight.
        feed.rest();
        if (!pacer.checkpoint()) {
            ended = End::Stopped;
            break;
        }
        if (current > end)
            break;
    }
    keepLastChunk(last.data, last.read);
    return ended;
}

WideAdrs readScanAddress(const QString& text) {
    return static_cast<WideAdrs>(std::min(hexPrefixValue(text), platform::kHighestAddress));
}

PatternScan::End PatternScan::scan(platform::ProcessApi& api, platform::Handle handle,
                                   const QString& startText, const QString& endText,
                                   const Hooks& hooks, WorkPacer& pacer) {
    return scanRange(api, handle, readScanAddress(startText), readScanAddress(endText), hooks,
                     pacer);
}

} // namespace tobimaru
