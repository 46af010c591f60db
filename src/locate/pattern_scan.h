#pragma once
// The chunked pattern scan of a window with a match list: reads the target from a start to an
// end address in 65536-byte chunks, skips unreadable memory region by region, and reports every
// address where the pattern occurs, in ascending order.

#include "locate/chunk_source.h"
#include "locate/pattern_match.h"
#include "locate/search_data.h"
#include "platform/process_api.h"
#include "process/conversions.h"
#include "process/work_pacer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tobimaru {

class PatternScan {
public:
    static constexpr std::int32_t kChunkSize = kScanChunkSize;

    using MatchFn = std::function<void(WideAdrs)>;
    using MatchesFn = std::function<void(std::span<const WideAdrs>)>;

    /// How a scan ended.
    enum class End {
        Finished, ///< the range was searched, or the walk met memory it cannot describe
        Stopped,  ///< the pacer ended it
    };

    /// What the window shows during a scan. Each may be empty.
    struct Hooks {
        /// Once per chunk, before its search: the address where the chunk was asked for (the
        /// progress label).
        std::function<void(WideAdrs chunkAddress)> progress;
        /// Each match, ascending (AddAdrsList). Not called when `matches` is set.
        MatchFn match;
        /// Once per chunk that holds matches: all of them, ascending, in one call, so a window
        /// updates its list and count once per chunk rather than once per match.
        MatchesFn matches;
    };

    /// The pattern (SearchData, SearchLen), set by the window from its search data.
    SearchPattern pattern;
    /// The chunk SearchCore searches; after a scan, the last chunk it read.
    std::vector<std::uint8_t> ScanBuff = std::vector<std::uint8_t>(kChunkSize);

    /// Reports ad + i for every start position i in 0 .. lmt - 1 where the pattern occurs in
    /// ScanBuff, overlapping matches included, ascending: the same positions a plain byte loop
    /// finds. A match starting at lmt - 1 may run on to lmt + SearchLen - 2. Nothing is reported
    /// when SearchLen is 0 or lmt is not positive; lmt is capped so that no comparison reaches
    /// past ScanBuff.
    void SearchCore(WideAdrs ad, std::int32_t lmt, const MatchFn& onMatch) const;
    /// The same, appending the matches to `out`.
    void SearchCore(WideAdrs ad, std::int32_t lmt, std::vector<WideAdrs>& out) const;

    /// The chunk loop of a scan from `start` to `end` on the target. A chunk that is read whole
    /// leaves its last SearchLen bytes to the next one, so a match across chunks is found once; a
    /// short chunk tests n - SearchLen + 1 positions. An unreadable address moves to the end of
    /// its region (one query per region); a walk that does not advance ends the scan. The scan
    /// ends when the next chunk would begin above `end` (so the last chunk is read in full, and
    /// a start above the end reads exactly one chunk), or after a chunk when the pacer's
    /// checkpoint (once per chunk, after its search) returns false. Does nothing when SearchLen
    /// is 0.
    ///
    /// Each byte is read once, in page-aligned reads: a chunk takes the bytes it shares with the
    /// one before (and those the previous read brought up to a page boundary) from that read,
    /// and reads on from there to the page boundary after its end. One read per chunk, none
    /// when the previous read already stopped at unreadable memory.
    End scanRange(platform::ProcessApi& api, platform::Handle handle, WideAdrs start, WideAdrs end,
                  const Hooks& hooks, WorkPacer& pacer);
    /// The same, with the start and end read from the address fields by readScanAddress.
    End scan(platform::ProcessApi& api, platform::Handle handle, const QString& startText,
             const QString& endText, const Hooks& hooks, WorkPacer& pacer);

private:
    /// Searches `positions` start positions of `data` (which holds positions + SearchLen - 1
    /// bytes) and hands the matches, as addresses from `ad`, to the hooks.
    void searchChunk(const std::uint8_t* data, std::size_t positions, WideAdrs ad,
                     const Hooks& hooks);

    /// ScanBuff holds the last chunk read once a scan has ended.
    void keepLastChunk(const std::uint8_t* data, std::int32_t read);
    /// The matcher of the current pattern, built again when the pattern changes.
    const PatternMatcher& matcher() const;

    mutable std::optional<PatternMatcher> matcher_;
    mutable SearchPattern matcherPattern_;
    mutable std::vector<std::uint32_t> found_;
    std::vector<WideAdrs> foundAdrs_;
};

/// An address field of the pattern search, read leniently as hex (up to the first non-hex
/// character, empty giving 0; eight F digits are 0xFFFFFFFF, up to 16 digits count). A value
/// above the highest address of any address space reads as that address: no memory lies beyond
/// it, and the scan's arithmetic stays far from the end of WideAdrs.
WideAdrs readScanAddress(const QString& text);

} // namespace tobimaru
