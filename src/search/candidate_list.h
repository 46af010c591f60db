#pragma once
// The candidates of a comparison search as the list shows them: one row per candidate, first in
// ascending address order, with the address and the byte each pass read. The rows are numbers
// (buffer positions), not texts, so a list of millions costs a few bytes per row and a view makes
// the texts of the rows it shows only.
//
// The list is a copy taken at one moment: later passes or a new initial snapshot do not change
// it (it shares the passes' stored bytes with the search; see SearchHistory).

#include "search/comparison_search.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tobimaru {

class CandidateList {
public:
    /// An empty list: no rows and no passes.
    CandidateList() = default;
    /// The candidates of `search` now (flag 1 in an active page of its current snapshot).
    /// Throws MoMemError (NoMemory) when the rows cannot be allocated.
    explicit CandidateList(const ComparisonSearch& search);

    std::int64_t rows() const { return static_cast<std::int64_t>(positions_.size()); }
    /// Passes whose bytes the rows show (the search's SearchCount when the list was taken).
    int passes() const { return passes_; }
    /// The target address of the candidate in row `row` (0 <= row < rows()).
    WideAdrs address(std::int64_t row) const;
    /// The byte that pass `pass` (0 <= pass < passes()) read at the candidate in row `row`.
    std::uint8_t byte(std::int64_t row, int pass) const;
    /// Which candidate row `row` shows: its place in address order.
    std::int64_t candidate(std::int64_t row) const { return at(row); }
    /// For every candidate (by its place in address order) the row that shows it; `rowOf` holds
    /// rows() entries.
    void rowsOfCandidates(std::span<std::int32_t> rowOf) const;

    /// Puts the rows in the order of a column's text, as a list view sorts: column 0 the address
    /// (eight hex digits, more above 4 GiB), column j the byte of pass j - 1 (two hex digits).
    /// The sort is stable: rows of equal text keep the order they had, so a sort by one pass
    /// after another leaves rows of equal bytes in the order of the first. Descending is the
    /// stable sort by "greater than", not the ascending order reversed. A column outside
    /// 0..passes() changes nothing. Throws MoMemError (NoMemory) and keeps the order when it
    /// cannot allocate.
    void sort(int column, bool descending);

private:
    /// An active page of the snapshot: where its bytes begin in the buffer and in the target.
    struct Page {
        std::int32_t buffAdrs = 0;
        WideAdrs startAdrs = 0;
    };
    /// Index into positions_ of row `row`.
    std::int64_t at(std::int64_t row) const {
        return order_.empty() ? row : order_[static_cast<std::size_t>(row)];
    }
    WideAdrs addressAt(std::int64_t index) const;
    void sortByAddress(bool descending);
    void sortByPass(int pass, bool descending);

    /// The candidates' buffer positions, ascending (so in address order).
    std::vector<std::int32_t> positions_;
    /// Row -> index into positions_; empty while the rows are in address order.
    std::vector<std::int32_t> order_;
    std::vector<Page> pages_;
    SearchHistory history_;
    int passes_ = 0;
};

} // namespace tobimaru
