#include "locate/pattern_scan.h"

#include "process/memory.h"

#include <algorithm>
#include <cstring>

namespace tobimaru {

namespace {
/// How often a byte value is expected in process memory, higher for more common: zero fill
/// first, then 0xFF fill, then small numbers and blanks. A search keys on the least common.
int commonness(std::uint8_t b) {
    switch (b) {
    case 0x00:
        return 3;
    case 0xFF:
        return 2;
    case 0x01:
    case 0x20:
        return 1;
    default:
        return 0;
    }
}

/// Finds every occurrence of a pattern of 2 or more bytes among the start positions
/// 0 .. positions - 1 of a buffer, as a plain byte loop would, in ascending order.
///
/// Candidates are positions where two chosen bytes of the pattern (the two least common values,
/// distinct where the pattern allows) sit at their offsets; each is confirmed with memcmp.
/// memchr on the first key runs through sparse stretches at memory speed; where its hits come
/// close together (zero fill under a pattern whose key is common too), blocks of positions go
/// through a filter that tests both keys eight positions at a time, so a dense haystack does not
/// fall to one call per position. (glibc's memmem, by contrast, drops below a byte loop on
/// zero-filled memory when the pattern contains 00 00, as the console-RAM signatures do.)
class MultiByteMatcher {
public:
    MultiByteMatcher(const std::uint8_t* buff, std::size_t positions, const std::uint8_t* needle,
                     std::size_t length)
        : buff_(buff), positions_(positions), needle_(needle), length_(length) {
        for (std::size_t i = 1; i < length; ++i)
            if (commonness(needle[i]) < commonness(needle[keyA_]))
                keyA_ = i;
        keyB_ = keyA_ == 0 ? 1 : 0;
        auto better = [&](std::size_t i) {
            const bool distinct = needle[i] != needle[keyA_];
            const bool bestDistinct = needle[keyB_] != needle[keyA_];
            if (distinct != bestDistinct)
                return distinct;
            return commonness(needle[i]) < commonness(needle[keyB_]);
        };
        for (std::size_t i = 0; i < length; ++i)
            if (i != keyA_ && better(i))
                keyB_ = i;
        a_ = needle[keyA_];
        b_ = needle[keyB_];
    }

    template <class Report> void run(Report&& report) const {
        constexpr std::size_t kDenseGap = 16; // hits closer than this count as dense
        constexpr int kDenseRun = 4;          // this many dense hits in a row switch filters
        constexpr std::size_t kBlock = 4096;  // positions filtered before memchr is tried again
        std::size_t from = 0;
        int denseHits = 0;
        while (from < positions_) {
            const auto* hit = static_cast<const std::uint8_t*>(
                std::memchr(buff_ + from + keyA_, a_, positions_ - from));
            if (!hit)
                return;
            const auto candidate = static_cast<std::size_t>(hit - buff_) - keyA_;
            check(candidate, report);
            denseHits = candidate - from < kDenseGap ? denseHits + 1 : 0;
            from = candidate + 1;
            if (denseHits >= kDenseRun) {
                const std::size_t blockEnd = std::min(positions_, from + kBlock);
                filterBlock(from, blockEnd, report);
                from = blockEnd;
                denseHits = 0;
            }
        }
    }

private:
    template <class Report> void check(std::size_t position, Report& report) const {
        if (buff_[position + keyA_] == a_ && buff_[position + keyB_] == b_ &&
            std::memcmp(buff_ + position, needle_, length_) == 0)
            report(position);
    }

    /// Tests positions from .. to - 1, eight at a time: a word whose bytes hold neither key
    /// pair anywhere is passed over whole. Loads stay within the bytes a match may touch.
    template <class Report>
    void filterBlock(std::size_t from, std::size_t to, Report& report) const {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        const std::uint64_t spreadA = kOnes * a_;
        const std::uint64_t spreadB = kOnes * b_;
        std::size_t at = from;
        for (; at + 8 <= to; at += 8) {
            std::uint64_t wordA;
            std::uint64_t wordB;
            std::memcpy(&wordA, buff_ + at + keyA_, 8);
            std::memcpy(&wordB, buff_ + at + keyB_, 8);
            // A byte of `both` is 0 where both keys match; the test is exact for "any byte 0".
            const std::uint64_t both = (wordA ^ spreadA) | (wordB ^ spreadB);
            if (((both - kOnes) & ~both & kHighs) == 0)
                continue;
            for (std::size_t k = 0; k < 8; ++k)
                check(at + k, report);
        }
        for (; at < to; ++at)
            check(at, report);
    }

    const std::uint8_t* buff_;
    std::size_t positions_;
    const std::uint8_t* needle_;
    std::size_t length_;
    std::size_t keyA_ = 0;
    std::size_t keyB_ = 1;
    std::uint8_t a_ = 0;
    std::uint8_t b_ = 0;
};
} // namespace

void PatternScan::SearchCore(WideAdrs ad, std::int32_t lmt, const MatchFn& onMatch) const {
    const std::int32_t length = pattern.SearchLen;
    if (length <= 0 || length > SearchPattern::kCapacity || lmt <= 0)
        return;
    // A match starting at the last position tested must end inside the buffer.
    const auto positions = static_cast<std::size_t>(
        std::min<std::int64_t>(lmt, static_cast<std::int64_t>(ScanBuff.size()) - length + 1));
    if (positions == 0 || positions > ScanBuff.size())
        return;
    const std::uint8_t* buff = ScanBuff.data();
    const std::uint8_t* needle = pattern.SearchData.data();

    if (length == 1) {
        const std::uint8_t* at = buff;
        const std::uint8_t* const last = buff + positions;
        while (at < last) {
            const auto* hit =
                static_cast<const std::uint8_t*>(std::memchr(at, needle[0], last - at));
            if (!hit)
                break;
            onMatch(ad + (hit - buff));
            at = hit + 1;
        }
        return;
    }

    MultiByteMatcher(buff, positions, needle, static_cast<std::size_t>(length))
        .run([&](std::size_t position) { onMatch(ad + static_cast<WideAdrs>(position)); });
}

void PatternScan::scanRange(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                            WideAdrs end, const Hooks& hooks) {
    const std::int32_t length = pattern.SearchLen;
    if (length <= 0 || length > SearchPattern::kCapacity)
        return;
    const MatchFn noMatch = [](WideAdrs) {};
    const MatchFn& onMatch = hooks.match ? hooks.match : noMatch;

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

        std::int32_t positions;
        std::int32_t advance;
        if (read == kChunkSize) {
            positions = kChunkSize - length;
            advance = positions;
        } else {
            positions = std::max(read - length + 1, 0);
            advance = read;
        }
        SearchCore(current, positions, onMatch);
        current += advance;

        if (hooks.yield)
            hooks.yield();
        if (current > end)
            Searching = false;
    }
}

void PatternScan::scan(platform::ProcessApi& api, platform::Handle handle, const QString& startText,
                       const QString& endText, const Hooks& hooks) {
    const WideAdrs start = AdrsToWide(static_cast<std::int32_t>(hexPrefixValue(startText)));
    const WideAdrs end = AdrsToWide(static_cast<std::int32_t>(hexPrefixValue(endText)));
    scanRange(api, handle, start, end, hooks);
}

} // namespace tobimaru
