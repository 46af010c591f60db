// The comparison search logic on the fake backend: passes narrow the candidates, switch empty
// pages off and keep each pass's bytes for the listing.

#include "fake/fake_process_api.h"
#include "search/comparison_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace tobimaru {
namespace {

constexpr platform::ProcessId kPid = 9;

class ComparisonSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        api.addProcess(kPid, "TNKXFS.DAT");
        api.addRegion(kPid, 0x00400000, 0x1000, platform::protect::ReadWrite,
                      platform::RegionState::Commit, 0x11);
        api.addRegion(kPid, 0x00402000, 0x1000, platform::protect::ReadWrite,
                      platform::RegionState::Commit, 0x22);
        api.addRegion(kPid, 0x00404000, 0x1000, platform::protect::NoAccess);
        handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
        search.start(api, handle, 0x00400000, 0x00410000);
        ASSERT_EQ(search.current().PageCount(), 3);
    }
    platform::FakeProcessApi api;
    platform::Handle handle = 0;
    ComparisonSearch search;
};

TEST_F(ComparisonSearchTest, ChangedOnUnchangedMemorySwitchesEveryPageOff) {
    EXPECT_EQ(search.pass(api, handle, {CompareMode::Changed}), 0);
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(search.current().Active(k), 0) << k;
    EXPECT_EQ(search.HistBuff.storedBytes(), 0);

    // Later passes read and compare nothing.
    const int reads = api.counters.reads;
    api.poke(kPid, 0x00400010, {0x99});
    EXPECT_EQ(search.pass(api, handle, {CompareMode::Changed}), 0);
    EXPECT_EQ(search.pass(api, handle, {CompareMode::Unchanged}), 0);
    EXPECT_EQ(api.counters.reads, reads);
    EXPECT_EQ(search.SearchCount, 3);
}

TEST_F(ComparisonSearchTest, PassesNarrowToTheChangingBytesAndKeepEachPassValue) {
    // A value at 0x00402008 falls by one per pass; everything else stays.
    const std::uint8_t values[] = {0x21, 0x20, 0x1F};
    std::int64_t counts[3];
    for (int pass = 0; pass < 3; ++pass) {
        api.poke(kPid, 0x00402008, {values[pass]});
        counts[pass] = search.pass(api, handle, {CompareMode::Decreased});
    }
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(search.current().Active(0), 0);
    EXPECT_EQ(search.current().Active(1), 1);
    EXPECT_EQ(search.candidatesIn(0), std::vector<std::int32_t>{});
    EXPECT_EQ(search.candidatesIn(1), std::vector<std::int32_t>{8});
    ASSERT_EQ(search.HistBuff.passes(), 3);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(search.HistBuff.byte(pass, search.current().BuffAdrs(1) + 8), values[pass])
            << pass;
    // Each pass keeps its one candidate's byte and a bit per position, not its pages.
    EXPECT_LT(search.HistBuff.storedBytes(), 3 * 0x3000 / 4);

    // A new start drops the passes.
    search.start(api, handle, 0x00400000, 0x00410000);
    EXPECT_EQ(search.SearchCount, 0);
    EXPECT_EQ(search.HistBuff.passes(), 0);
    EXPECT_EQ(search.current().Active(0), 1);
}

TEST_F(ComparisonSearchTest, RangeModeKeepsValuesInTheBoundsOnly) {
    api.poke(kPid, 0x00400000, {0x05, 0x06, 0x07});
    // Page 0 bytes are 0x11 elsewhere, page 1 0x22, the unreadable page reads 0.
    EXPECT_EQ(search.pass(api, handle, {CompareMode::InRange, 6, 7}), 2);
    EXPECT_EQ(search.candidatesIn(0), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(search.pass(api, handle, {CompareMode::InRange, 0, 0}), 0);
}

// Reads that failed because the target ended would pass every nonzero byte as "decreased" and
// drop every one as "unchanged": such a pass is not made.
TEST_F(ComparisonSearchTest, APassAfterTheTargetEndedLeavesTheCandidatesAsTheyWere) {
    api.poke(kPid, 0x00402008, {0x21});
    ASSERT_EQ(search.pass(api, handle, {CompareMode::Changed}), 1);
    const std::int64_t candidates = search.candidates();
    ASSERT_EQ(candidates, 1);
    api.exitProcess(kPid);
    for (CompareMode mode :
         {CompareMode::Decreased, CompareMode::Unchanged, CompareMode::Changed}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(search.pass(api, handle, {mode}), candidates);
        EXPECT_EQ(search.SearchCount, 1);
        EXPECT_EQ(search.HistBuff.passes(), 1);
        EXPECT_EQ(search.candidatesIn(1), std::vector<std::int32_t>{8});
    }
}

TEST(SearchHistoryTest, KeepsExactlyTheCandidateBytesAtAnyPosition) {
    // Pages whose buffer positions do not fall on words of the bitmap, random flags (some of
    // them neither 0 nor 1), and an inactive page: every candidate reads back its own byte.
    platform::FakeProcessApi api;
    api.addProcess(kPid, "TNKXFS.DAT");
    std::mt19937 random(7);
    for (std::uint64_t base : {0x00400000ULL, 0x00402000ULL, 0x00404000ULL}) {
        api.addRegion(kPid, base, 0x1000);
        std::vector<std::uint8_t> bytes(0x1000);
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random());
        api.poke(kPid, base, bytes);
    }
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    for (const char* kind : {"few", "sparse", "dense", "all"}) {
        SCOPED_TRACE(kind);
        cMoMem snapshot;
        snapshot.SearchMemory(0x00400003, 0x00410000);
        snapshot.ReadAllMemory(api, handle);
        ASSERT_EQ(snapshot.PageCount(), 3);
        snapshot.Active(1, 0);
        std::int64_t candidates = 0;
        for (std::int32_t k : {0, 2})
            for (std::uint8_t& flag : snapshot.pageFlags(k)) {
                const std::string_view k2 = kind;
                flag = k2 == "all"      ? 1
                       : k2 == "dense"  ? random() % 3
                       : k2 == "sparse" ? random() % 20 == 0
                                        : random() % 500 == 0;
                candidates += flag == 1;
            }
        SearchHistory history;
        history.append(snapshot, candidates);
        history.append(snapshot, 0);
        ASSERT_EQ(history.passes(), 2);
        for (std::int32_t k : {0, 2})
            for (std::int32_t p = snapshot.BuffAdrs(k);
                 p < snapshot.BuffAdrs(k) + snapshot.Length(k); ++p)
                if (snapshot.PeekA(p) == 1) {
                    ASSERT_EQ(history.byte(0, p), snapshot.Peek(p)) << p;
                }
        if (std::string_view(kind) == "sparse") {
            EXPECT_LT(history.storedBytes(), snapshot.BuffSize() / 4);
        }
        if (std::string_view(kind) == "few") {
            EXPECT_EQ(history.storedBytes(), candidates * 5) << "positions and bytes only";
        }
    }
}

// A pass that keeps every byte of its active pages stores those pages one after the other; the
// place of the third page and later ones was found wrongly, so their bytes came back from
// another page.
TEST(SearchHistoryTest, APassKeepingEveryByteOfThreePagesGivesEachPageItsBytes) {
    platform::FakeProcessApi api;
    api.addProcess(kPid, "TNKXFS.DAT");
    // Pages of unequal length, with a gap and an unreadable region between them.
    const struct {
        std::uint64_t base;
        std::uint64_t size;
        std::uint8_t fill;
    } pages[] = {
        {0x00400000, 0x1000, 0x11}, {0x00402000, 0x3000, 0x22}, {0x00408000, 0x2000, 0x33}};
    for (const auto& page : pages)
        api.addRegion(kPid, page.base, page.size, platform::protect::ReadWrite,
                      platform::RegionState::Commit, page.fill);
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    ComparisonSearch search;
    search.start(api, handle, 0x00400000, 0x00410000);
    ASSERT_EQ(search.current().PageCount(), 3);

    // Two passes that keep everything, then one that keeps all of the first and last page only.
    ASSERT_EQ(search.pass(api, handle, {CompareMode::Unchanged}), 0x6000);
    for (auto& page : pages)
        api.poke(kPid, page.base,
                 std::vector<std::uint8_t>(page.size, static_cast<std::uint8_t>(page.fill + 1)));
    ASSERT_EQ(search.pass(api, handle, {CompareMode::Increased}), 0x6000);
    api.poke(kPid, pages[1].base, std::vector<std::uint8_t>(pages[1].size, 0));
    ASSERT_EQ(search.pass(api, handle, {CompareMode::Unchanged}), 0x3000);
    ASSERT_EQ(search.current().Active(1), 0);

    // Every page's bytes in each pass that kept it (the middle page is gone after the third).
    for (int pass = 0; pass < 3; ++pass)
        for (std::int32_t k = 0; k < 3; ++k) {
            if (pass == 2 && k == 1)
                continue;
            const auto expected = static_cast<std::uint8_t>(pages[k].fill + (pass == 0 ? 0 : 1));
            const std::int32_t from = search.current().BuffAdrs(k);
            for (std::int32_t p = from; p < from + search.current().Length(k); ++p)
                ASSERT_EQ(search.HistBuff.byte(pass, p), expected)
                    << "pass " << pass << ", page " << k << ", position " << p;
        }
}

TEST(RangeTexts, AddressesAreReadAsHexAndCutBelow80000000) {
    struct Case {
        const char* text;
        std::int32_t value;
        bool cut;
    } cases[] = {{"00400000", 0x00400000, false},
                 {"7fffffff", 0x7FFFFFFF, false},
                 {"", 0, false},
                 {"12G4", 0x12, false},
                 {"zz", 0, false},
                 {"80000000", 0x7FFFFFFF, true},
                 {"FFFFFFFF", 0x7FFFFFFF, true},
                 {"123456789", 0x7FFFFFFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RangeAddress read = readRangeAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(read.value, c.value);
        EXPECT_EQ(read.cut, c.cut);
    }
}

TEST(RangeTexts, ValueBoundsAreReadAsNumbers) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"12", 12},
        {" 7", 7},
        {"-3", -3},
        {"+4", 4},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"2.5", 2},
        {"3.5", 4},
        {"1.49", 1},
        {".", 0},
        {"-", 0},
        {"&H1F", 31},
        {"&hff", 255},
        {"&HFFFFFFFF", -1},
        {"&H", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"&H123456789", INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readValueBound(QString::fromLatin1(c.text)), c.value);
    }
}

} // namespace
} // namespace tobimaru
