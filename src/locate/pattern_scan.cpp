#include "locate/pattern_scan.h"

#include "locate/pattern_match.h"
#include "process/memory.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace tobimaru {

namespace {

/// Chunks are read up to a page boundary, and the next read starts there.
constexpr WideAdrs kPage = 4096;

WideAdrs alignUp(WideAdrs at) {
    return (at + kPage - 1) / kPage * kPage;
}

/// Reads the chunks of a scan on a thread of its own, one ahead of the chunk being searched.
///
/// The scan posts the address of the next chunk, searches the current one while the thread
/// reads, waits for the read to finish before it yields (so the process API is used by one
/// thread at a time), and then takes the chunk. A chunk read is the plain scan's: the bytes at
/// the address up to 65536, with unreadable memory skipped region by region, or the end of the
/// walk. It is made of the bytes the previous read brought beyond the previous chunk (its
/// overlap, and up to the next page boundary) and one read from there up to the page boundary
/// after the chunk's end; when the previous read stopped at unreadable memory, the carried bytes
/// are all there is.
class ChunkReader {
public:
    struct Chunk {
        WideAdrs address = 0; ///< where the chunk begins, after any skip
        std::int32_t read = 0;
        bool walkEnded = false; ///< a region walk did not advance: no chunk
        const std::uint8_t* data = nullptr;
    };

    ChunkReader(platform::ProcessApi& api, platform::Handle handle)
        : api_(api), handle_(handle), thread_([this] { run(); }) {}

    ~ChunkReader() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    /// Starts reading the chunk at `at`. Only one read is in flight at a time.
    void post(WideAdrs at) {
        {
            std::lock_guard lock(mutex_);
            request_ = at;
            pending_ = true;
            done_ = false;
        }
        wake_.notify_all();
    }

    /// Waits until the posted read (if any) has finished; rethrows what it threw.
    void finish() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return !pending_ || done_; });
        if (error_) {
            std::exception_ptr error = std::exchange(error_, nullptr);
            pending_ = false;
            std::rethrow_exception(error);
        }
    }

    /// Waits for the posted read and hands over its chunk, valid until the read after the next
    /// post has finished.
    Chunk take() {
        finish();
        std::lock_guard lock(mutex_);
        pending_ = false;
        return result_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || (pending_ && !done_); });
            if (quit_)
                return;
            const WideAdrs at = request_;
            lock.unlock();
            Chunk chunk;
            std::exception_ptr error;
            try {
                chunk = fetch(at);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            result_ = chunk;
            error_ = error;
            done_ = true;
            finished_.notify_all();
        }
    }

    Chunk fetch(WideAdrs at) {
        constexpr auto kChunk = static_cast<WideAdrs>(PatternScan::kChunkSize);
        std::vector<std::uint8_t>& buff = buffers_[spare_];
        Chunk chunk;
        for (;;) {
            std::size_t have = 0;
            if (held_ > 0 && at >= heldAt_ && at < heldAt_ + static_cast<WideAdrs>(held_)) {
                have = held_ - static_cast<std::size_t>(at - heldAt_);
                std::memcpy(buff.data(), buffers_[1 - spare_].data() + (at - heldAt_), have);
            }
            bool cut = heldCut_ && have > 0;
            if (!cut && have < static_cast<std::size_t>(kChunk)) {
                const WideAdrs from = at + static_cast<WideAdrs>(have);
                const auto want = static_cast<std::int32_t>(alignUp(at + kChunk) - from);
                const std::int32_t got =
                    ReadMemBlock(api_, handle_, from, want, buff.data() + have);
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
                chunk.data = buff.data();
                return chunk;
            }
            held_ = 0;
            const WideAdrs unreadable = at;
            if (NextRegionAdrs(api_, handle_, at) <= unreadable) {
                chunk.walkEnded = true;
                return chunk;
            }
        }
    }

    platform::ProcessApi& api_;
    const platform::Handle handle_;
    // Two buffers, each a chunk and the rest of its last page: the one being searched (holding
    // the bytes the next read carries over) and the one being read into. Only the reader
    // thread writes, and only into the spare one.
    std::vector<std::uint8_t> buffers_[2] = {
        std::vector<std::uint8_t>(PatternScan::kChunkSize + kPage),
        std::vector<std::uint8_t>(PatternScan::kChunkSize + kPage)};
    int spare_ = 0;
    WideAdrs heldAt_ = 0;  ///< address of the last chunk read ...
    std::size_t held_ = 0; ///< ... and how many bytes its read brought
    bool heldCut_ = false; ///< that read stopped at unreadable memory

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    WideAdrs request_ = 0;
    bool pending_ = false;
    bool done_ = false;
    bool quit_ = false;
    Chunk result_;
    std::exception_ptr error_;
    std::thread thread_; // last: starts once everything above exists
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

void PatternScan::scanRange(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                            WideAdrs end, const Hooks& hooks) {
    const std::int32_t length = pattern.SearchLen;
    if (length <= 0 || length > SearchPattern::kCapacity)
        return;
    if (readAhead)
        scanReadingAhead(api, handle, start, end, hooks);
    else
        scanInOrder(api, handle, start, end, hooks);
}

void PatternScan::scanInOrder(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                              WideAdrs end, const Hooks& hooks) {
    WideAdrs current = start;
    Searching = true;
    while (Searching) {
        if (hooks.progress)
            hooks.progress(current);

        std::int32_t read = ReadMemBlock(api, handle, current, kChunkSize, ScanBuff.data());
        while (read == 0) {
            const WideAdrs unreadable = current;
            if (NextRegionAdrs(api, handle, current) <= unreadable) {
                // End of the address space, or a failed query: the walk cannot go on.
                Searching = false;
                return;
            }
            read = ReadMemBlock(api, handle, current, kChunkSize, ScanBuff.data());
        }

        const Step step = stepAfter(read, pattern.SearchLen);
        searchChunk(ScanBuff.data(), static_cast<std::size_t>(step.positions), current, hooks);
        current += step.advance;

        if (hooks.yield)
            hooks.yield();
        if (current > end)
            Searching = false;
    }
}

void PatternScan::scanReadingAhead(platform::ProcessApi& api, platform::Handle handle,
                                   WideAdrs start, WideAdrs end, const Hooks& hooks) {
    ChunkReader reader(api, handle);
    WideAdrs current = start;
    Searching = true;
    ChunkReader::Chunk last; // the last chunk searched
    bool first = true;
    while (Searching) {
        if (hooks.progress)
            hooks.progress(current);
        if (first)
            reader.post(current);
        first = false;
        const ChunkReader::Chunk chunk = reader.take();
        if (chunk.walkEnded) {
            // End of the address space, or a failed query: the walk cannot go on.
            Searching = false;
            break;
        }
        current = chunk.address;
        last = chunk;

        const Step step = stepAfter(chunk.read, pattern.SearchLen);
        const WideAdrs next = current + step.advance;
        if (next <= end)
            reader.post(next);
        searchChunk(chunk.data, static_cast<std::size_t>(step.positions), current, hooks);
        current = next;

        // The yield runs event handlers that may use the process API: the reader rests.
        reader.finish();
        if (hooks.yield)
            hooks.yield();
        if (current > end)
            Searching = false;
    }
    // The window's ScanBuff holds the last chunk read, as in a scan without the reader.
    if (last.data != nullptr)
        std::memcpy(ScanBuff.data(), last.data, static_cast<std::size_t>(last.read));
}
void PatternScan::scan(platform::ProcessApi& api, platform::Handle handle, const QString& startText,
                       const QString& endText, const Hooks& hooks) {
    const WideAdrs start = AdrsToWide(static_cast<std::int32_t>(hexPrefixValue(startText)));
    const WideAdrs end = AdrsToWide(static_cast<std::int32_t>(hexPrefixValue(endText)));
    scanRange(api, handle, start, end, hooks);
}

} // namespace tobimaru
