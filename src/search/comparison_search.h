#pragma once
// The comparison search behind its window: an initial snapshot of a range, then comparison
// passes that re-read only the pages still holding candidates, drop every byte that fails the
// pass's test, and keep the bytes each pass read for the listing.

#include "platform/large_buffer.h"
#include "platform/process_api.h"
#include "search/compare_pass.h"
#include "search/mo_mem.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tobimaru {

/// The bytes read by every comparison pass, for the listing. A pass keeps only the bytes of the
/// candidates it leaves, with a bitmap of their positions: a byte that is a candidate now was a
/// candidate after every earlier pass, so the listing reads nothing else. A pass costs one bit
/// per buffer position plus its candidates' bytes (or, when there are few, their positions and
/// bytes), instead of a whole snapshot, so the history shrinks with the candidates and stays
/// small when they are scattered over every page. A pass that keeps every byte of its active
/// pages (as the first passes of a search often do) keeps just those pages' bytes, one after the
/// other, with no bitmap.
///
/// A stored pass never changes, and copies of a history share their passes: a copy is cheap and
/// keeps reading the same bytes whatever the original does next (the listing holds one).
class SearchHistory {
public:
    void clear() { passes_.clear(); }
    /// Stores the bytes of `snapshot`'s candidates (flag 1 in an active page) as the next pass;
    /// `candidates` is their number. Throws MoMemError (NoMemory) and keeps the earlier passes
    /// when it cannot allocate.
    void append(const cMoMem& snapshot, std::int64_t candidates);
    int passes() const { return static_cast<int>(passes_.size()); }
    /// The byte that pass `pass` (from 0) read at buffer position `position`, which must have
    /// been a candidate after that pass.
    std::uint8_t byte(int pass, std::int32_t position) const;
    /// Bytes held for all passes.
    std::int64_t storedBytes() const;

private:
    /// An active page of a pass that kept every byte: its buffer positions and where its bytes
    /// begin in the pass's bytes.
    struct Run {
        std::int32_t from = 0;
        std::int32_t length = 0;
        std::int64_t at = 0;
    };
    struct Pass {
        /// Every byte of the active pages kept: these pages (no bitmap, no positions).
        std::vector<Run> runs;
        /// Few candidates: their positions, ascending (the bitmap is then not made).
        std::unique_ptr<std::int32_t[]> positions;
        std::unique_ptr<std::uint64_t[]> bits; ///< bit p: position p was kept
        std::unique_ptr<std::int64_t[]> rank;  ///< kept positions before each group of words
        platform::LargeBuffer bytes;           ///< the kept bytes, by position
        std::int64_t words = 0;
        std::int64_t count = 0;
    };
    std::vector<std::shared_ptr<const Pass>> passes_;
};

class ComparisonSearch {
public:
    enum class Stage { Compare, Store };

    ComparisonSearch();

    /// Drops every earlier snapshot and pass, sets the range and reads all committed memory in
    /// it: every byte becomes a candidate. Throws MoMemError when the snapshot cannot be made;
    /// the search is then empty (no pages, no passes).
    void start(platform::ProcessApi& api, platform::Handle process, WideAdrs startAdrs,
               WideAdrs endAdrs);
    /// One comparison pass: the other snapshot re-reads the active pages of the current one,
    /// the two are compared, pages without a surviving candidate are switched off and the bytes
    /// read are kept. `stage` is told before comparing and before storing. Returns the
    /// candidates left. Throws MoMemError when memory runs out; the search is then as before.
    /// When the target has ended (its handle no longer names a process) nothing is compared:
    /// the search stays as before and the candidates it holds are returned.
    std::int64_t pass(platform::ProcessApi& api, platform::Handle process, const CompareTest& test,
                      const std::function<void(Stage)>& stage = {});

    /// The snapshot holding the latest data and candidate flags.
    const cMoMem& current() const { return *Mem[static_cast<std::size_t>(CurMem)]; }
    /// The candidates of the current snapshot: the flags that are 1 in its active pages.
    std::int64_t candidates() const;
    /// Offsets in page k of the current snapshot whose flag is 1, ascending.
    std::vector<std::int32_t> candidatesIn(std::int32_t k) const;

    std::array<std::unique_ptr<cMoMem>, 2> Mem;
    int CurMem = 0;
    int SearchCount = 0;
    SearchHistory HistBuff;
};

/// The highest address a range of the comparison search reaches on a 32-bit target: the
/// snapshot's walk stays below 0x80000000.
inline constexpr std::int32_t kRangeAddressMax = 0x7FFFFFFF;
/// The same for a target whose highest user address is `highest`: kRangeAddressMax for a 32-bit
/// target, `highest` for a 64-bit one.
WideAdrs rangeAddressMax(WideAdrs highest);

/// A range address of the window, read as hex up to the first non-hex character (empty: 0).
/// A value above `max` (or too long to be one) is cut to it and `cut` is set.
struct RangeAddress {
    WideAdrs value = 0;
    bool cut = false;
};
RangeAddress readRangeAddress(const QString& text, WideAdrs max = kRangeAddressMax);

/// A value bound of the range test, read as a number: decimal with an optional sign and
/// fraction, or hex after "&H"; reading stops at the first character that does not fit, and a
/// text that is no number gives 0. Rounded to the nearest integer (halves to even) and cut to the
/// signed 32-bit range. Hex of up to eight digits is taken as a 32-bit pattern ("&HFFFFFFFF" is
/// -1).
std::int32_t readValueBound(const QString& text);

} // namespace tobimaru
