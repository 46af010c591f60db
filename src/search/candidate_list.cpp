#include "search/candidate_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

namespace tobimaru {

namespace {

[[noreturn]] void noMemory(std::int64_t rows) {
    throw MoMemError(MoMemError::Kind::NoMemory,
                     "cannot list " + std::to_string(rows) + " candidates");
}

/// Where an address's text stands among other addresses' texts: hex with eight digits, more
/// above 4 GiB, compared character by character. The digits left-aligned in 64 bits, then the
/// number of digits (a text that is the start of another comes first).
std::pair<std::uint64_t, int> textOrder(WideAdrs address) {
    const auto value = static_cast<std::uint64_t>(address);
    const int digits = std::max(8, static_cast<int>(std::bit_width(value) + 3) / 4);
    return {digits == 16 ? value : value << (4 * (16 - digits)), digits};
}

} // namespace

CandidateList::CandidateList(const ComparisonSearch& search)
    : history_(search.HistBuff), passes_(search.SearchCount) {
    const cMoMem& snapshot = search.current();
    try {
        std::int64_t count = 0;
        for (std::int32_t k = 0; k < snapshot.PageCount(); ++k)
            if (snapshot.Active(k) != 0) {
                pages_.push_back({snapshot.BuffAdrs(k), snapshot.StartAdrs(k)});
                for (std::uint8_t flag : snapshot.pageFlags(k))
                    count += flag == 1;
            }
        positions_.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        noMemory(snapshot.BuffSize());
    }
    const std::uint8_t* flags = snapshot.flags().data();
    for (const cMoMem::Page& page : snapshot.pages()) {
        if (page.Active == 0)
            continue;
        const std::int32_t end = page.BuffAdrs + page.Length;
        std::int32_t p = page.BuffAdrs;
        while (p < end) {
            // Eight flags of 0 at once: after a few passes most of a page is no candidate.
            if (p + 8 <= end) {
                std::uint64_t eight;
                std::memcpy(&eight, flags + p, 8);
                if (eight == 0) {
                    p += 8;
                    continue;
                }
            }
            if (flags[p] == 1)
                positions_.push_back(p);
            ++p;
        }
    }
}

WideAdrs CandidateList::addressAt(std::int64_t index) const {
    const std::int32_t position = positions_[static_cast<std::size_t>(index)];
    const auto page = std::prev(
        std::upper_bound(pages_.begin(), pages_.end(), position,
                         [](std::int32_t p, const Page& page) { return p < page.buffAdrs; }));
    return page->startAdrs + (position - page->buffAdrs);
}

WideAdrs CandidateList::address(std::int64_t row) const {
    return addressAt(at(row));
}

std::uint8_t CandidateList::byte(std::int64_t row, int pass) const {
    return history_.byte(pass, positions_[static_cast<std::size_t>(at(row))]);
}

void CandidateList::rowsOfCandidates(std::span<std::int32_t> rowOf) const {
    for (std::int64_t row = 0; row < rows(); ++row)
        rowOf[static_cast<std::size_t>(at(row))] = static_cast<std::int32_t>(row);
}

void CandidateList::sort(int column, bool descending) {
    if (column < 0 || column > passes_ || positions_.empty())
        return;
    if (column == 0)
        sortByAddress(descending);
    else
        sortByPass(column - 1, descending);
}

void CandidateList::sortByAddress(bool descending) {
    // Addresses differ, so their texts do: the order is total and stability does not matter.
    const bool eightDigits = textOrder(addressAt(rows() - 1)).second == 8;
    std::vector<std::int32_t> order;
    try {
        if (eightDigits && !descending)
            return order_.clear(); // address order is the rows' own
        order.resize(positions_.size());
    } catch (const std::bad_alloc&) {
        noMemory(rows());
    }
    std::iota(order.begin(), order.end(), 0);
    if (eightDigits) {
        std::reverse(order.begin(), order.end());
    } else {
        const auto less = [this](std::int32_t a, std::int32_t b) {
            return textOrder(addressAt(a)) < textOrder(addressAt(b));
        };
        if (descending)
            std::sort(order.begin(), order.end(), [&](auto a, auto b) { return less(b, a); });
        else
            std::sort(order.begin(), order.end(), less);
    }
    order_ = std::move(order);
}

void CandidateList::sortByPass(int pass, bool descending) {
    // A stable counting sort on the byte: its two hex digits order as the byte does.
    std::vector<std::int32_t> sorted;
    std::vector<std::uint8_t> keys;
    try {
        sorted.resize(positions_.size());
        keys.resize(positions_.size());
    } catch (const std::bad_alloc&) {
        noMemory(rows());
    }
    std::array<std::int64_t, 256> start{};
    for (std::int64_t row = 0; row < rows(); ++row) {
        const std::uint8_t key = byte(row, pass);
        keys[static_cast<std::size_t>(row)] =
            descending ? static_cast<std::uint8_t>(255 - key) : key;
        ++start[keys[static_cast<std::size_t>(row)]];
    }
    std::exclusive_scan(start.begin(), start.end(), start.begin(), std::int64_t{0});
    for (std::int64_t row = 0; row < rows(); ++row)
        sorted[static_cast<std::size_t>(start[keys[static_cast<std::size_t>(row)]]++)] =
            static_cast<std::int32_t>(at(row));
    order_ = std::move(sorted);
}

} // namespace tobimaru
