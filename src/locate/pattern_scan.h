#pragma once
// The chunked pattern scan of a window with a match list: reads the target from a start to an
// end address in 65536-byte chunks, skips unreadable memory region by region, and reports every
// address where the pattern occurs, in ascending order.

#include "locate/search_data.h"
#include "platform/process_api.h"
#include "process/conversions.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tobimaru {

class PatternScan {
public:
    static constexpr std::int32_t kChunkSize = 65536;

    using MatchFn = std::function<void(WideAdrs)>;

    /// What the window does during a scan. Each may be empty.
    struct Hooks {
        /// Once per chunk, before its read: the address of the chunk (the progress label).
        std::function<void(WideAdrs chunkAddress)> progress;
        /// Each match, ascending (AddAdrsList).
        MatchFn match;
        /// Once per chunk, after it was searched: yields to the event loop, where a stop
        /// command may clear Searching.
        std::function<void()> yield;
    };

    /// The pattern (SearchData, SearchLen), set by the window from its search data.
    SearchPattern pattern;
    /// The current chunk; allocated once and reused by every scan.
    std::vector<std::uint8_t> ScanBuff = std::vector<std::uint8_t>(kChunkSize);
    /// True while a scan runs; clearing it ends the scan after the current chunk.
    bool Searching = false;

    /// Reports ad + i for every start position i in 0 .. lmt - 1 where the pattern occurs in
    /// ScanBuff, overlapping matches included, ascending: the same positions a plain byte loop
    /// finds. A match starting at lmt - 1 may run on to lmt + SearchLen - 2. Nothing is reported
    /// when SearchLen is 0 or lmt is not positive; lmt is capped so that no comparison reaches
    /// past ScanBuff.
    void SearchCore(WideAdrs ad, std::int32_t lmt, const MatchFn& onMatch) const;

    /// The chunk loop of a scan from `start` to `end` on the target. A chunk that is read whole
    /// leaves its last SearchLen bytes to the next one, so a match across chunks is found once; a
    /// short chunk tests n - SearchLen + 1 positions. An unreadable address moves to the end of
    /// its region (one query per region); a walk that does not advance ends the scan. The scan
    /// ends when the next chunk would begin above `end` (so the last chunk is read in full, and
    /// a start above the end reads exactly one chunk) or when Searching is cleared. Does nothing
    /// when SearchLen is 0.
    void scanRange(platform::ProcessApi& api, platform::Handle handle, WideAdrs start, WideAdrs end,
                   const Hooks& hooks);
    /// The same, with the start and end read leniently as hex from the address fields (up to the
    /// first non-hex character, empty giving 0; eight F digits are 0xFFFFFFFF).
    void scan(platform::ProcessApi& api, platform::Handle handle, const QString& startText,
              const QString& endText, const Hooks& hooks);
};

} // namespace tobimaru
