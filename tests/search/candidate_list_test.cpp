// The list of candidates against what a list view of texts does: rows in address order with the
// byte of every pass, sorted by a column's text with a stable sort.

#include "fake/fake_process_api.h"
#include "process/conversions.h"
#include "search/candidate_list.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

namespace tobimaru {
namespace {

constexpr platform::ProcessId kPid = 11;

using Rows = std::vector<QStringList>;

Rows texts(const CandidateList& list) {
    Rows rows;
    for (std::int64_t r = 0; r < list.rows(); ++r) {
        QStringList row{HexAdrs(list.address(r))};
        for (int pass = 0; pass < list.passes(); ++pass)
            row << Hex2(list.byte(r, pass));
        rows.push_back(row);
    }
    return rows;
}

/// The list's rows are `expected`; else the first row that differs.
::testing::AssertionResult showsRows(const CandidateList& list, const Rows& expected) {
    const Rows shown = texts(list);
    if (shown.size() != expected.size())
        return ::testing::AssertionFailure()
               << shown.size() << " rows instead of " << expected.size();
    for (std::size_t r = 0; r < shown.size(); ++r)
        if (shown[r] != expected[r])
            return ::testing::AssertionFailure()
                   << "row " << r << " shows " << shown[r].join(' ').toStdString() << " instead of "
                   << expected[r].join(' ').toStdString();
    return ::testing::AssertionSuccess();
}

/// What the target held at each address after a pass.
using Bytes = std::map<std::uint64_t, std::uint8_t>;

/// The rows a list view of texts holds: one per candidate of the search's current snapshot, in
/// address order, read through the snapshot's own members.
Rows expectedRows(const ComparisonSearch& search, const std::vector<Bytes>& passBytes) {
    Rows rows;
    const cMoMem& snapshot = search.current();
    for (std::int32_t k = 0; k < snapshot.PageCount(); ++k) {
        if (snapshot.Active(k) == 0)
            continue;
        for (std::int32_t i = 0; i < snapshot.Length(k); ++i)
            if (snapshot.PeekA(snapshot.BuffAdrs(k) + i) == 1) {
                const WideAdrs address = snapshot.StartAdrs(k) + i;
                QStringList row{HexAdrs(address)};
                for (const Bytes& pass : passBytes)
                    row << Hex2(pass.at(static_cast<std::uint64_t>(address)));
                rows.push_back(row);
            }
    }
    return rows;
}

TEST(CandidateListTest, ListsAndSortsAsAListViewOfItsTexts) {
    struct Case {
        const char* label;
        bool wide; ///< a 64-bit target, with addresses of 8, 9 and 10 hex digits
        std::uint64_t bases[3];
    } cases[] = {
        {"32-bit target", false, {0x00400000, 0x00402000, 0x00408000}},
        {"64-bit target", true, {0xFFFFE000, 0x100000000, 0x1000000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::FakeProcessApi api;
        api.addProcess(kPid, "TNKXFS.DAT");
        if (c.wide)
            api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
        std::mt19937 random(5);
        // Few byte values, so that many rows tie on a pass column.
        const auto fill = [&](double share) {
            for (std::uint64_t base : c.bases)
                for (std::uint64_t a = base; a < base + 0x1000; ++a)
                    if (std::uniform_real_distribution<>(0, 1)(random) < share)
                        api.byteAt(kPid, a) = static_cast<std::uint8_t>(
                            std::array<int, 4>{0x00, 0x01, 0x7F, 0xFF}[random() % 4]);
        };
        for (std::uint64_t base : c.bases)
            api.addRegion(kPid, base, 0x1000);
        fill(1.0);
        const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
        ComparisonSearch search;
        search.start(api, handle, static_cast<WideAdrs>(c.bases[0]),
                     static_cast<WideAdrs>(c.bases[2] + 0x1000));
        ASSERT_EQ(search.current().PageCount(), 3);

        // Three passes: every byte kept, then most of them, then fewer; each pass's bytes noted
        // by address as the target held them.
        std::vector<Bytes> passBytes;
        const CompareTest tests[] = {
            {CompareMode::InRange, 0, 255}, {CompareMode::Unchanged}, {CompareMode::Changed}};
        const double changes[] = {0.0, 0.3, 0.6};
        for (int pass = 0; pass < 3; ++pass) {
            fill(changes[pass]);
            search.pass(api, handle, tests[pass]);
            Bytes bytes;
            for (std::uint64_t base : c.bases)
                for (std::uint64_t a = base; a < base + 0x1000; ++a)
                    bytes[a] = api.byteAt(kPid, a);
            passBytes.push_back(bytes);
        }

        CandidateList list(search);
        Rows expected = expectedRows(search, passBytes);
        ASSERT_GT(expected.size(), 100u);
        ASSERT_EQ(list.passes(), 3);
        ASSERT_TRUE(showsRows(list, expected));

        // Clicks on the columns, as a user makes them; each sort starts from the order before.
        const struct {
            int column;
            bool descending;
        } sorts[] = {{1, false}, {2, true}, {0, true}, {3, false}, {2, false}, {2, true},
                     {0, false}, {3, true}, {1, true}, {0, true},  {1, false}, {4, false}};
        for (const auto& sort : sorts) {
            SCOPED_TRACE(::testing::Message()
                         << "column " << sort.column << (sort.descending ? " down" : " up"));
            list.sort(sort.column, sort.descending);
            if (sort.column <= 3) {
                const auto key = [&](const QStringList& row) { return row[sort.column]; };
                if (sort.descending)
                    std::stable_sort(expected.begin(), expected.end(),
                                     [&](const auto& a, const auto& b) { return key(a) > key(b); });
                else
                    std::stable_sort(expected.begin(), expected.end(),
                                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
            }
            ASSERT_TRUE(showsRows(list, expected));

            // Every candidate is found in the row that shows it.
            std::vector<std::int32_t> rowOf(static_cast<std::size_t>(list.rows()));
            list.rowsOfCandidates(rowOf);
            for (std::int64_t r = 0; r < list.rows(); ++r)
                ASSERT_EQ(rowOf[static_cast<std::size_t>(list.candidate(r))], r);
        }

        // The list stays as it was taken while the search goes on or starts over.
        fill(0.5);
        search.pass(api, handle, {CompareMode::Changed});
        search.start(api, handle, static_cast<WideAdrs>(c.bases[0]),
                     static_cast<WideAdrs>(c.bases[0] + 0x1000));
        EXPECT_TRUE(showsRows(list, expected));
    }
}

TEST(CandidateListTest, AnEmptySearchListsNothing) {
    ComparisonSearch search;
    CandidateList list(search);
    EXPECT_EQ(list.rows(), 0);
    EXPECT_EQ(list.passes(), 0);
    list.sort(0, true);
    EXPECT_EQ(list.rows(), 0);
}

} // namespace
} // namespace tobimaru
