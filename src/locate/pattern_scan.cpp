/*
 * Walks a target's memory chunk by chunk and turns the offsets a cached matcher finds into
 * ascending addresses. The text form of the scan parses its two fields and hands them to the chunk
 * loop, which fetches, searches, advances and then asks the pacer whether to go on. SearchCore
 * runs the same matcher over ScanBuff, which the loop fills only once it has ended. The const
 * searches share mutable scratch state, so one object must not run two searches at the same time.
 */
#include "locate/pattern_scan.h"

#include "locate/chunk_source.h"
#include "locate/pattern_match.h"

#include <algorithm>
#include <cstring>

namespace tobimaru {

const PatternMatcher& PatternScan::matcher() const {
    // Length and bytes are both compared with the copy taken at the last build, so a window may
    // assign the public pattern at any time. A rebuild replaces the matcher that earlier
    // references point to.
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
    // A buffer shorter than the pattern gives zero or a negative count, and the cast turns a
    // negative one into a huge value: 3 bytes and length 5 give -1, caught by the second test.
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
        // The span views foundAdrs_, which the next chunk with matches overwrites, so the hook
        // must copy what it keeps.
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
    ChunkSource source(api, handle);
    ChunkSource::Chunk last; // the last chunk searched
    WideAdrs current = start;
    End ended = End::Finished;
    for (;;) {
        if (hooks.progress)
            hooks.progress(current);
        const ChunkSource::Chunk chunk = source.fetch(current);
        if (chunk.walkEnded)
            break; // end of the address space, or a failed query: the walk cannot go on
        // The second test lets a start above the end still read its one chunk, provided that chunk
        // begins at the start itself.
        if (chunk.address > end && chunk.address > current) {
            // The walk passed over unreadable memory to a chunk beyond the end: it is outside
            // the range.
            break;
        }
        current = chunk.address;
        last = chunk;

        const ChunkStep step = stepAfter(chunk.read, length);
        const WideAdrs next = current + step.advance;
        searchChunk(chunk.data, static_cast<std::size_t>(step.positions), current, hooks);
        current = next;

        // Matches of this chunk are already reported here, and a stop on the final chunk still
        // returns Stopped.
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
