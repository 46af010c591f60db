// cMoMem on the fake backend, where region shapes, unreadable memory and failed queries are exact.

#include "fake/fake_process_api.h"
#include "search/mo_mem.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string_view>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
using platform::RegionState;
namespace protect = platform::protect;

constexpr platform::ProcessId kPid = 7;

// Gives each test a fresh fake process without regions. A test adds its regions, calls open(), and
// then passes the handle member to the snapshots it fills.
class MoMemTest : public ::testing::Test {
protected:
    void SetUp() override { api.addProcess(kPid, "TNKXFS.DAT"); }
    // Opens the process on the first call and returns the same handle afterwards. Most tests call
    // it just to set the member.
    platform::Handle open() {
        if (handle == 0)
            handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
        return handle;
    }
    /// A committed region whose byte i is (seed + i) mod 256.
    void region(std::uint64_t base, std::uint64_t size, std::uint8_t seed,
                std::uint32_t protection = protect::ReadWrite) {
        api.addRegion(kPid, base, size, protection);
        if (protection != protect::NoAccess) {
            std::vector<std::uint8_t> bytes(size);
            // The cast wraps the pattern every 256 bytes: with seed 0x10, byte 0xF0 is 0x00 again.
            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<std::uint8_t>(seed + i);
            api.poke(kPid, base, bytes);
        }
    }
    // One row of a snapshot's page table. The defaulted comparison lets whole tables be checked
    // with a single EXPECT_EQ.
    struct PageT {
        WideAdrs start;
        std::int32_t length, buffAdrs, active;
        bool operator==(const PageT&) const = default;
    };
    static std::vector<PageT> table(const cMoMem& m) {
        std::vector<PageT> out;
        for (std::int32_t k = 0; k < m.PageCount(); ++k)
            out.push_back({m.StartAdrs(k), m.Length(k), m.BuffAdrs(k), m.Active(k)});
        return out;
    }
    // Checks the layout that buffer positions rely on: pages follow one another in the buffer
    // without gaps, their addresses ascend without overlap, and the buffer size is the sum of the
    // lengths.
    static void expectInvariants(const cMoMem& m) {
        std::int32_t position = 0;
        for (std::int32_t k = 0; k < m.PageCount(); ++k) {
            EXPECT_EQ(m.BuffAdrs(k), position) << "page " << k;
            if (k > 0) {
                // Equality is allowed, since two regions may touch and still be separate pages.
                EXPECT_GE(m.StartAdrs(k), m.StartAdrs(k - 1) + m.Length(k - 1)) << "page " << k;
            }
            position += m.Length(k);
        }
        EXPECT_EQ(m.BuffSize(), position);
    }

    FakeProcessApi api;
    // Zero means not opened yet; open() tests for it.
    platform::Handle handle = 0;
};

TEST_F(MoMemTest, StartsEmptyWithTheDefaultRange) {
    cMoMem m;
    EXPECT_EQ(m.PageCount(), 0);
    EXPECT_EQ(m.BuffSize(), 0);
    EXPECT_EQ(m.RangeStartAdrs(), 0x00400000);
    EXPECT_EQ(m.RangeEndAdrs(), 0x7FFFFFFF);
}

// The walk cuts a region at the front, where the range starts inside it, but not at the back: the
// region at 0x0040A000 is taken with its full 0x4000 bytes although the range ends at 0x0040B000.
TEST_F(MoMemTest, ReadAllMemoryTakesCommittedRegionsWholeFromTheWalkPosition) {
    region(0x00400000, 0x3000, 0x10); // start inside: cut at the front
    api.addRegion(kPid, 0x00403000, 0x1000, protect::ReadWrite, RegionState::Reserve);
    region(0x00404000, 0x2000, 0x40, protect::NoAccess); // committed but unreadable
    region(0x00408000, 0x1000, 0x80, protect::ReadOnly);
    region(0x0040A000, 0x4000, 0xC0); // straddles the range end
    region(0x00410000, 0x1000, 0xF0); // beyond the end: not met
    open();

    cMoMem m;
    m.SearchMemory(0x00401000, 0x0040B000);
    m.ReadAllMemory(api, handle);

    // The reserved region leaves no row, while the unreadable one does. Buffer positions add up
    // the lengths before them, so the third page lies at 0x2000 + 0x2000 = 0x4000.
    const std::vector<PageT> expected = {
        {0x00401000, 0x2000, 0x0000, 1},
        {0x00404000, 0x2000, 0x2000, 1},
        {0x00408000, 0x1000, 0x4000, 1},
        {0x0040A000, 0x4000, 0x5000, 1},
    };
    EXPECT_EQ(table(m), expected);
    expectInvariants(m);
    ASSERT_EQ(m.BuffSize(), 0x9000);
    // Data: the first page starts 0x1000 bytes into its region; the unreadable one is zero.
    EXPECT_EQ(m.Peek(0), static_cast<std::uint8_t>(0x10 + 0x1000));
    // The last byte of the first page is region offset 0x2FFF, and 0x10 + 0x2FFF = 0x300F, which
    // is 0x0F as a byte.
    EXPECT_EQ(m.Peek(0x1FFF), static_cast<std::uint8_t>(0x10 + 0x2FFF));
    for (std::int32_t p : {0x2000, 0x2ABC, 0x3FFF})
        EXPECT_EQ(m.Peek(p), 0) << p;
    EXPECT_EQ(m.Peek(0x4000), 0x80);
    // Position 0x8FFF is offset 0x3FFF in the page at 0x5000, which shows that the bytes past the
    // range end were read too.
    EXPECT_EQ(m.Peek(0x8FFF), static_cast<std::uint8_t>(0xC0 + 0x3FFF));
    // Flags start as 1 everywhere, the unreadable page included.
    const auto flags = m.flags();
    EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 1; }));
}

// Covers a start equal to the end and a start above it. An empty snapshot must also be harmless as
// a source for ReadMemory and for the exports.
TEST_F(MoMemTest, ARangeWhoseStartIsNotBelowItsEndIsEmpty) {
    region(0x00400000, 0x2000, 1);
    open();
    for (auto [start, end] :
         {std::pair{0x00401000, 0x00401000}, {0x00402000, 0x00401000}, {0x7FFFFFFF, 0x00400000}}) {
        SCOPED_TRACE(start);
        cMoMem m;
        m.SearchMemory(start, end);
        m.ReadAllMemory(api, handle);
        EXPECT_EQ(m.PageCount(), 0);
        EXPECT_EQ(m.BuffSize(), 0);

        cMoMem other;
        const int reads = api.counters.reads;
        other.ReadMemory(api, handle, m);
        EXPECT_EQ(other.PageCount(), 0);
        EXPECT_EQ(api.counters.reads, reads);
        // The exports must return without an error and leave the destination as it was, so the
        // filler 0xAA has to survive.
        std::vector<std::uint8_t> destination(4, 0xAA);
        m.ExportBuff(destination, 0);
        m.ExportBuffA(destination, 0);
        EXPECT_EQ(destination, std::vector<std::uint8_t>(4, 0xAA));
    }
}

// The range is 0x30000 bytes long, so steps of 0x10000 after failed queries make exactly three
// queries. A walk that did not move on after a failure would not end.
TEST_F(MoMemTest, AFailedRegionQueryMovesTheWalkOn65536Bytes) {
    region(0x00400000, 0x1000, 1);
    api.describableLimit = 0x00400000; // every query in the range fails
    open();
    cMoMem m;
    m.SearchMemory(0x00400000, 0x00430000);
    m.ReadAllMemory(api, handle);
    EXPECT_EQ(m.PageCount(), 0);
    EXPECT_EQ(api.counters.queries, 3) << "one query per 65536 bytes";
}

TEST_F(MoMemTest, WithoutAProcessNothingIsFound) {
    region(0x00400000, 0x1000, 1);
    cMoMem m;
    m.SearchMemory(0x00400000, 0x00410000);
    // The region exists, but handle 0 refers to no process, so the result is an empty snapshot and
    // not an error.
    m.ReadAllMemory(api, 0);
    EXPECT_EQ(m.PageCount(), 0);
}

// ReadMemory takes the page table and the flags from the source snapshot, but fetches the bytes of
// active pages from the process again.
TEST_F(MoMemTest, ReadMemoryReReadsOnlyActivePagesAndZeroesTheOthers) {
    region(0x00400000, 0x1000, 0x00);
    region(0x00402000, 0x1000, 0x40);
    region(0x00404000, 0x1000, 0x80);
    open();
    cMoMem first;
    first.SearchMemory(0x00400000, 0x00410000);
    first.ReadAllMemory(api, handle);
    ASSERT_EQ(first.PageCount(), 3);
    // Switches off the middle page, buffer positions 0x1000 to 0x1FFF, without touching its flags:
    // they count again once the page is switched back on below.
    first.Active(1, 0);
    first.PokeA(0x10, 0); // a dropped candidate in an active page
    api.poke(kPid, 0x00400000, {0xEE});
    api.poke(kPid, 0x00402000, {0xEE});

    cMoMem second;
    const int reads = api.counters.reads;
    second.ReadMemory(api, handle, first);
    EXPECT_EQ(api.counters.reads - reads, 2) << "the inactive page is not read";
    EXPECT_EQ(table(second), table(first));
    EXPECT_EQ(second.BuffSize(), first.BuffSize());
    EXPECT_EQ(second.Peek(0), 0xEE);
    EXPECT_EQ(second.PeekA(0x10), 0);
    EXPECT_EQ(second.PeekA(0x11), 1);
    // The process holds 0xEE at the start of this page and the source still has flags of 1 there,
    // so zeros show that neither was carried over.
    for (std::int32_t p = 0x1000; p < 0x2000; ++p)
        ASSERT_TRUE(second.Peek(p) == 0 && second.PeekA(p) == 0) << p;
    EXPECT_EQ(second.Peek(0x2001), 0x81);
    EXPECT_EQ(second.PeekA(0x2001), 1);

    // Filled again with the same layout (its buffers are reused): a page it read before that is
    // now inactive in the source must read as zero again.
    first.Active(1, 1);
    // Pages 1 and 2 swap roles, so the reused buffer holds old bytes of page 2 that the next read
    // has to clear.
    first.Active(2, 0);
    second.ReadMemory(api, handle, first);
    EXPECT_EQ(second.Active(2), 0);
    EXPECT_EQ(second.Peek(0x1000), 0xEE);
    EXPECT_EQ(second.PeekA(0x1000), 1);
    for (std::int32_t p = 0x2000; p < 0x3000; ++p)
        ASSERT_TRUE(second.Peek(p) == 0 && second.PeekA(p) == 0) << p;
}

// A snapshot filled again kept the bytes of its previous read where the new read failed: a second
// "検索開始" in the same window then listed false candidates from memory that could not be read.
TEST_F(MoMemTest, BytesThatCannotBeReadAreZeroInAReusedBuffer) {
    region(0x00400000, 0x1000, 0x10);
    // The returned reference lets the test change this region's protection between two reads.
    platform::FakeProcessApi::Region& later = api.addRegion(kPid, 0x00402000, 0x1000);
    api.poke(kPid, 0x00402000, std::vector<std::uint8_t>(0x1000, 0x5A));
    open();

    // Both readers share one signature so that a single loop can drive them. ReadAllMemory needs
    // no source and ignores it.
    struct Case {
        const char* label;
        std::function<void(cMoMem& into, const cMoMem& source)> read;
    } cases[] = {
        {"ReadAllMemory", [&](cMoMem& into, const cMoMem&) { into.ReadAllMemory(api, handle); }},
        {"ReadMemory",
         [&](cMoMem& into, const cMoMem& source) { into.ReadMemory(api, handle, source); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case left the region unreadable, so it is opened again before the first
        // read.
        later.protect = protect::ReadWrite;
        cMoMem source;
        source.SearchMemory(0x00400000, 0x00410000);
        source.ReadAllMemory(api, handle);
        cMoMem into;
        into.SearchMemory(0x00400000, 0x00410000);
        c.read(into, source);
        ASSERT_EQ(into.PageCount(), 2);
        ASSERT_EQ(into.Peek(0x1000), 0x5A) << "the first read sees the bytes";

        // The region stays committed but can no longer be read.
        later.protect = protect::NoAccess;
        c.read(into, source);
        ASSERT_EQ(into.PageCount(), 2);
        // Offset 0x10 with seed 0x10 gives 0x20. A failure in one page must not disturb its
        // neighbour.
        EXPECT_EQ(into.Peek(0x10), 0x20) << "the readable page is read again";
        for (std::int32_t p = 0x1000; p < 0x2000; ++p)
            ASSERT_EQ(into.Peek(p), 0) << p;
        // A failed read zeroes the bytes but does not drop the page or clear its flags.
        EXPECT_EQ(into.PeekA(0x1000), 1) << "the unreadable page stays, its bytes candidates";
    }
}

// Two snapshots of equal total size but other pages were taken as having one layout: the reused
// snapshot kept its own page table, so a buffer position named another address in each.
TEST_F(MoMemTest, ASourceOfEqualSizeButOtherPagesGivesItsPageTable) {
    // The first two regions add up to 0x2000 bytes, the size of the third alone, so comparing
    // buffer sizes cannot tell the two layouts apart.
    region(0x00400000, 0x1000, 0x00);
    region(0x00402000, 0x1000, 0x40);
    region(0x00500000, 0x2000, 0x80);
    open();
    cMoMem twoPages;
    twoPages.SearchMemory(0x00400000, 0x00410000);
    twoPages.ReadAllMemory(api, handle);
    cMoMem onePage;
    onePage.SearchMemory(0x00500000, 0x00510000);
    onePage.ReadAllMemory(api, handle);
    ASSERT_EQ(twoPages.BuffSize(), onePage.BuffSize());
    ASSERT_NE(table(twoPages), table(onePage));

    struct Case {
        const char* label;
        std::function<void(cMoMem& into, const cMoMem& source)> take;
    } cases[] = {
        {"ReadMemory",
         [&](cMoMem& into, const cMoMem& source) { into.ReadMemory(api, handle, source); }},
        {"Copy with data", [](cMoMem& into, const cMoMem& source) { into.Copy(source, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cMoMem into;
        // Going from two pages to one and back makes the same object change its layout in both
        // directions.
        for (const cMoMem* source : {&twoPages, &onePage, &twoPages}) {
            c.take(into, *source);
            EXPECT_EQ(table(into), table(*source));
            expectInvariants(into);
            // Position 0x1000 starts the second page in one layout, with byte 0x40, and is the
            // middle of the only page in the other, with byte 0x80.
            EXPECT_EQ(into.Peek(0x1000), source->Peek(0x1000));
        }
    }
}

// ReadMemory and Copy must leave the old snapshot intact when the larger buffer cannot be had.
// ReadAllMemory starts a new snapshot, so it ends up empty instead.
TEST_F(MoMemTest, AReadOrCopyThatCannotAllocateKeepsTheSnapshotAsItWas) {
    region(0x00400000, 0x1000, 0x10);
    region(0x00500000, 0x3000, 0x80);
    open();
    cMoMem small, large;
    small.SearchMemory(0x00400000, 0x00410000);
    small.ReadAllMemory(api, handle);
    large.SearchMemory(0x00500000, 0x00510000);
    large.ReadAllMemory(api, handle);

    struct Case {
        const char* label;
        std::function<void(cMoMem& into)> take;
    } cases[] = {
        {"ReadMemory", [&](cMoMem& into) { into.ReadMemory(api, handle, large); }},
        {"Copy", [&](cMoMem& into) { into.Copy(large, true); }},
        {"ReadAllMemory", [&](cMoMem& into) { into.ReadAllMemory(api, handle); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cMoMem into;
        // This range matters to ReadAllMemory alone, which then meets the 0x3000 byte region.
        // Copying the small snapshot afterwards does not change it.
        into.SearchMemory(0x00500000, 0x00510000);
        into.Copy(small, true);
        // Declared after the setup copy so that the copy succeeds, and in force until the end of
        // this pass of the loop. The 0x3000 bytes needed next are above its limit, the 0x1000
        // already held are below.
        const platform::LargeBufferShortage shortage(0x2000);
        try {
            c.take(into);
            ADD_FAILURE() << "no error reported";
        } catch (const MoMemError& error) {
            EXPECT_EQ(error.kind(), MoMemError::Kind::NoMemory);
        }
        if (std::string_view(c.label) == "ReadAllMemory") {
            EXPECT_EQ(into.PageCount(), 0) << "a failed new snapshot is empty";
            EXPECT_EQ(into.BuffSize(), 0);
            continue;
        }
        EXPECT_EQ(table(into), table(small));
        EXPECT_EQ(into.Peek(0x20), 0x30);
        EXPECT_EQ(into.PeekA(0x20), 1);
    }
}

// The optional argument has three states: absent copies the page table alone, false adds the
// flags, and true adds flags and data. What is not copied reads as zero.
TEST_F(MoMemTest, CopyTakesNoFlagsFlagsOrFlagsAndData) {
    region(0x00400000, 0x100, 0x20);
    region(0x00401000, 0x100, 0x60);
    open();
    cMoMem source;
    source.SearchMemory(0x00400000, 0x00402000);
    source.ReadAllMemory(api, handle);
    source.PokeA(3, 0);
    source.Active(1, 0);

    struct Case {
        const char* label;
        std::optional<bool> flag;
        bool flags, data;
    } cases[] = {{"no flag", std::nullopt, false, false},
                 {"false", false, true, false},
                 {"true", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The copy gets a range of its own, far from the source's, to show that Copy leaves it
        // alone.
        cMoMem copy;
        copy.SearchMemory(0x10000000, 0x20000000);
        const int reads = api.counters.reads;
        copy.Copy(source, c.flag);
        EXPECT_EQ(api.counters.reads, reads);
        EXPECT_EQ(table(copy), table(source));
        EXPECT_EQ(copy.RangeStartAdrs(), 0x10000000) << "the range is not copied";
        for (std::int32_t p = 0; p < 0x100; ++p) {
            ASSERT_EQ(copy.PeekA(p), c.flags ? source.PeekA(p) : 0) << p;
            ASSERT_EQ(copy.Peek(p), c.data ? source.Peek(p) : 0) << p;
        }
        // The switched off page stays zero in all three cases, even when flags and data are asked
        // for.
        for (std::int32_t p = 0x100; p < 0x200; ++p)
            ASSERT_TRUE(copy.Peek(p) == 0 && copy.PeekA(p) == 0) << "inactive page, " << p;
    }
}

// Buffer position p lands at offset + p. An inactive page keeps its place in the destination but
// nothing is written there, so the bytes already present stay.
TEST_F(MoMemTest, ExportsWriteActivePagesAtTheOffset) {
    region(0x00400000, 0x10, 0x20);
    region(0x00401000, 0x10, 0x60);
    open();
    cMoMem m;
    m.SearchMemory(0x00400000, 0x00402000);
    m.ReadAllMemory(api, handle);
    m.Active(0, 0);
    m.PokeA(0x11, 0);
    std::vector<std::uint8_t> data(0x25, 0xAA), flags(0x25, 0xAA);
    m.ExportBuff(data, 5);
    m.ExportBuffA(flags, 5);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Page 1 starts at position 0x10, which the offset of 5 moves to 0x15.
        const bool inPage1 = i >= 0x15;
        ASSERT_EQ(data[i], inPage1 ? static_cast<std::uint8_t>(0x60 + i - 0x15) : 0xAA) << i;
        // Index 0x16 is position 0x11, the candidate dropped above. Its 0 is written like any
        // other flag.
        ASSERT_EQ(flags[i], inPage1 ? (i == 0x16 ? 0 : 1) : 0xAA) << i;
    }
}

// Checks that bad indexes, positions, values and destinations throw the right kind of error, and
// that the snapshot and the destination are unchanged afterwards.
TEST_F(MoMemTest, CallerErrorsAreReportedAndChangeNothing) {
    region(0x00400000, 0x10, 0x20);
    open();
    cMoMem m;
    m.SearchMemory(0x00400000, 0x00401000);
    m.ReadAllMemory(api, handle);
    using Kind = MoMemError::Kind;
    // Returns the kind of error thrown, or an empty optional if the call succeeds, which compares
    // unequal to any kind and so fails the check.
    auto kindOf = [](auto&& call) {
        try {
            call();
        } catch (const MoMemError& error) {
            return std::optional<Kind>(error.kind());
        }
        return std::optional<Kind>();
    };
    // The snapshot has one page of 0x10 bytes, so page index 1 and position 0x10 are the first
    // ones out of range.
    EXPECT_EQ(kindOf([&] { m.Active(1); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.Active(-1, 0); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.StartAdrs(1); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.Length(5); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.BuffAdrs(-2); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.Peek(0x10); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.PeekA(-1); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.PokeA(0x10, 0); }), Kind::OutOfRange);
    // A flag is stored in a byte, so 256 and -1 are refused instead of being cut to 0 and 255.
    EXPECT_EQ(kindOf([&] { m.PokeA(3, 256); }), Kind::BadValue);
    EXPECT_EQ(kindOf([&] { m.PokeA(3, -1); }), Kind::BadValue);
    std::vector<std::uint8_t> small(0x10, 0xAA);
    // The vector fits the 0x10 bytes exactly at offset 0, so an offset of 1 would need one byte
    // more.
    EXPECT_EQ(kindOf([&] { m.ExportBuff(small, 1); }), Kind::OutOfRange);
    EXPECT_EQ(kindOf([&] { m.ExportBuffA(small, -1); }), Kind::OutOfRange);
    EXPECT_EQ(small, std::vector<std::uint8_t>(0x10, 0xAA)) << "nothing exported";
    EXPECT_EQ(m.PeekA(3), 1);
    EXPECT_EQ(m.Active(0), 1);
    EXPECT_EQ(m.Peek(0), 0x20);
}

/// A target whose whole range is committed in regions that cannot be read: more than a
/// snapshot can hold, without any memory behind it.
class HugeTarget : public FakeProcessApi {
public:
    bool queryRegion(platform::Handle, platform::RemoteAddress address,
                     platform::RegionInfo& region) override {
        ++counters.queries;
        // [0, 1 GiB), then one region of 2 GiB from there.
        const std::uint64_t base = address < 0x40000000 ? 0 : 0x40000000;
        // The two regions cover 3 GiB. Buffer positions are signed 32-bit numbers, so a snapshot
        // cannot address that much.
        const std::uint64_t size = base == 0 ? 0x40000000 : 0x80000000;
        region = {base,
                  base,
                  protect::ReadWrite,
                  size,
                  RegionState::Commit,
                  protect::ReadWrite,
                  platform::memtype::Private};
        return true;
    }
    std::size_t readMemory(platform::Handle, platform::RemoteAddress, void*, std::size_t) override {
        ++counters.reads;
        // Reports that no bytes were read; the counter shows whether a read was tried.
        return 0;
    }
};

TEST(MoMemLimits, ASnapshotAboveTwoGiBIsReportedAndLeftEmpty) {
    HugeTarget target;
    cMoMem m;
    try {
        // The default range starts at 0x00400000, so the pages would be 0x3FC00000 and 0x80000000
        // bytes long, and the second alone is past the limit. The target ignores the handle, so 1
        // will do.
        m.ReadAllMemory(target, 1);
        ADD_FAILURE() << "no error reported";
    } catch (const MoMemError& error) {
        EXPECT_EQ(error.kind(), MoMemError::Kind::TooLarge);
    }
    EXPECT_EQ(m.PageCount(), 0);
    EXPECT_EQ(m.BuffSize(), 0);
    EXPECT_EQ(target.counters.reads, 0) << "nothing is read before the size is known";
}

} // namespace
} // namespace tobimaru
