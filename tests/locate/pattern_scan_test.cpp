/*
 * Checks a byte-pattern search at two levels: SearchCore over a filled ScanBuff, compared with a
 * plain loop, and scanRange walking a fake process's memory in chunks. Hooks receive chunk
 * addresses and matches, the pacer decides after a chunk whether the walk goes on, and the fake
 * API supplies regions and counts reads and queries. Neighbouring chunks overlap by the pattern
 * length, so expected addresses follow from a step of kChunk minus that length. The progress hook
 * and the pacer share the runaway flag, which turns a scan that fails to advance into a test
 * failure instead of a hang.
 */
#include "locate/pattern_scan.h"

#include "fake/fake_process_api.h"
#include "locate/ram_base.h"
#include "locate/ram_scan.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
using platform::RegionState;
namespace protect = platform::protect;
using Bytes = std::vector<std::uint8_t>;
using Addresses = std::vector<WideAdrs>;

constexpr std::int32_t kChunk = PatternScan::kChunkSize;

/// The runner's side of a scan: counts the checkpoints and ends the scan when `step` returns
/// false, or once a test's bound on the scan was passed (`runaway`).
class ScriptedPacer : public WorkPacer {
public:
    // The count goes up before step runs, so a step that reads checkpoints sees the current call
    // included. Once runaway is set, step is not asked again and the answer stays false.
    bool checkpoint() override {
        ++checkpoints;
        return !runaway && (!step || step());
    }
    // Left empty, it lets the scan run to its own end.
    std::function<bool()> step;
    int checkpoints = 0;
    bool runaway = false;
};

// Overwrites just the first bytes of SearchData and sets SearchLen; bytes of a longer earlier
// pattern stay behind it, so SearchLen alone says where the pattern ends. The pattern has to fit
// SearchData, since the copy checks no bound.
void setPattern(PatternScan& scan, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), scan.pattern.SearchData.begin());
    scan.pattern.SearchLen = static_cast<std::int32_t>(bytes.size());
}

/// The plain byte loop that SearchCore must agree with.
Addresses referenceMatches(const Bytes& buff, const Bytes& pattern, WideAdrs ad, std::int32_t lmt) {
    Addresses out;
    // Without this return an empty pattern would count as found at each position, because j would
    // equal the size at once. SearchCore is expected to report nothing for it.
    if (pattern.empty())
        return out;
    // Two limits hold together: a match must start below lmt and must end inside the buffer. The
    // signed 64-bit index makes a negative lmt give no rounds at all and keeps the sum with the
    // pattern size from overflowing.
    for (std::int64_t i = 0; i < lmt && i + static_cast<std::int64_t>(pattern.size()) <=
                                            static_cast<std::int64_t>(buff.size());
         ++i) {
        std::size_t j = 0;
        while (j < pattern.size() && buff[i + j] == pattern[j])
            ++j;
        if (j == pattern.size())
            out.push_back(ad + i);
    }
    return out;
}

// Collects matches in the order SearchCore reports them, so comparing two lists checks order and
// duplicates as well as addresses.
Addresses searchCore(const PatternScan& scan, WideAdrs ad, std::int32_t lmt) {
    Addresses out;
    scan.SearchCore(ad, lmt, [&out](WideAdrs a) { out.push_back(a); });
    return out;
}

// The generator has a fixed seed, so a failing round comes back the same on the next run. The
// trace in the inner loop names the round, length, alphabet and limit needed to find it.
TEST(SearchCore, AgreesWithPlainLoop) {
    std::mt19937 rng(20240611);
    PatternScan scan;
    const WideAdrs ad = 0xFFFF0000LL; // sums pass 0xFFFFFFFF without wrapping
    for (int round = 0; round < 150; ++round) {
        // Small alphabets make matches, overlapping ones included, frequent; large ones make
        // them sparse.
        const int alphabets[] = {1, 2, 3, 4, 16, 256};
        const int alphabet = alphabets[rng() % std::size(alphabets)];
        for (auto& b : scan.ScanBuff)
            b = static_cast<std::uint8_t>(rng() % alphabet);
        // Every third round keeps to lengths 1 and 2, the others go from 1 to 12, so very short
        // patterns get a large share of the rounds.
        const std::size_t length = 1 + rng() % (round % 3 == 0 ? 2 : 12);
        Bytes pattern(length);
        if (round % 2 == 0) {
            // A pattern copied out of the buffer occurs there at least once, so even rounds have a
            // real match with a large alphabet too. Odd rounds draw the pattern on its own and may
            // find nothing.
            const std::size_t from = rng() % (scan.ScanBuff.size() - length);
            std::copy_n(scan.ScanBuff.begin() + from, length, pattern.begin());
        } else {
            for (auto& b : pattern)
                b = static_cast<std::uint8_t>(rng() % alphabet);
        }
        setPattern(scan, pattern);
        // The first limit is the one a full chunk uses in a scan. The rest cover a random cut, a
        // single position, zero, a negative value and a limit beyond the buffer, where the
        // buffer's end has to take over.
        const std::int32_t lmts[] = {kChunk - static_cast<std::int32_t>(length),
                                     static_cast<std::int32_t>(rng() % kChunk),
                                     1,
                                     0,
                                     -5,
                                     kChunk + 1000};
        for (std::int32_t lmt : lmts) {
            SCOPED_TRACE(testing::Message() << "round " << round << " length " << length
                                            << " alphabet " << alphabet << " lmt " << lmt);
            ASSERT_EQ(searchCore(scan, ad, lmt), referenceMatches(scan.ScanBuff, pattern, ad, lmt));
        }
    }
}

// Five 'A' bytes at offsets 10 to 14 hold the three-byte pattern at 10, 11 and 12, so a search
// that jumped past a whole match would report 0x100A and lose the other two.
TEST(SearchCore, OverlapsAndEdges) {
    PatternScan scan;
    std::fill(scan.ScanBuff.begin(), scan.ScanBuff.end(), 0x11);
    const Bytes text = {'A', 'A', 'A', 'A', 'A'};
    std::copy(text.begin(), text.end(), scan.ScanBuff.begin() + 10);
    setPattern(scan, {'A', 'A', 'A'});
    EXPECT_EQ(searchCore(scan, 0x1000, 100), (Addresses{0x100A, 0x100B, 0x100C}));
    EXPECT_EQ(searchCore(scan, 0x1000, 12), (Addresses{0x100A, 0x100B}))
        << "a match may start at lmt - 1 and run past it";
    EXPECT_EQ(searchCore(scan, 0x1000, 10), Addresses{});

    // One-byte patterns fit at all kChunk positions of the buffer, and the five 'A' bytes are the
    // only ones that differ. The limit of kChunk + 10 must not add positions past the buffer.
    setPattern(scan, {0x11});
    EXPECT_EQ(searchCore(scan, 0, kChunk + 10).size(), std::size_t(kChunk - 5));
    setPattern(scan, {0x11, 0x11});
    // 65535 positions fit the buffer; the 6 that touch an 'A' (9 to 14) do not match.
    EXPECT_EQ(searchCore(scan, 0, kChunk).size(), std::size_t(kChunk - 1 - 6))
        << "positions are capped where the pattern would leave the buffer";
    // Only the length is cleared; the two pattern bytes are still in SearchData, so the empty
    // result has to come from SearchLen.
    scan.pattern.SearchLen = 0;
    EXPECT_EQ(searchCore(scan, 0, 100), Addresses{});
}

/// A progress hook that notes each chunk's address in `chunks` and keeps the scan bounded: a
/// chunk asked for at or below the one before (a scan that fails to advance), or more chunks
/// than any test's memory holds, fails the test and has the pacer end the scan after that chunk,
/// instead of letting it run until the list exhausts memory. The scan's chunks start at
/// chunks[scanStart] (a test may run several scans into one list).
std::function<void(WideAdrs)> boundedProgress(ScriptedPacer& pacer, Addresses& chunks,
                                              const std::size_t& scanStart) {
    constexpr std::size_t kMaxChunks = 4096;
    // The lambda keeps references, so the pacer, the list and scanStart must outlive the hook. It
    // also means that a test which moves scanStart between two scans needs no new hook.
    return [&pacer, &chunks, &scanStart](WideAdrs a) {
        // The first chunk of a scan has no predecessor to compare with. Testing the size first
        // also keeps back() from being called on an empty list.
        const bool advanced = chunks.size() <= scanStart || a > chunks.back();
        chunks.push_back(a);
        // The min keeps the unsigned subtraction at zero when a test has cleared the list and
        // scanStart still holds a larger value.
        if (advanced && chunks.size() - std::min(scanStart, chunks.size()) <= kMaxChunks)
            return;
        ADD_FAILURE() << "the scan does not advance: chunk " << chunks.size() << " asked for at 0x"
                      << std::hex << a;
        pacer.runaway = true;
    };
}

class Scan : public ::testing::Test {
protected:
    static constexpr platform::ProcessId kPid = 0x12C;

    // The hooks can refer to pacer although it is declared after them, because the constructor
    // body runs once all members exist.
    Scan() {
        api.addProcess(kPid, "TNKXFS.DAT");
        handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
        hooks.progress = boundedProgress(pacer, chunks, scanStart);
        hooks.match = [this](WideAdrs a) { matches.push_back(a); };
    }

    // Marks where this scan's chunks begin before it starts. Without the new mark, a second scan
    // from 0x400000 would be measured against the last chunk of the first and reported as not
    // advancing.
    PatternScan::End run(WideAdrs start, WideAdrs end) {
        scanStart = chunks.size();
        return scan.scanRange(api, handle, start, end, hooks, pacer);
    }

    FakeProcessApi api;
    platform::Handle handle = 0;
    PatternScan scan;
    PatternScan::Hooks hooks;
    Addresses chunks;
    std::size_t scanStart = 0; // where the latest scan's chunks begin in `chunks`
    Addresses matches;
    ScriptedPacer pacer;
};

// With four pattern bytes the step is 0xFFFC, so chunks start at 0x400000, 0x40FFFC, 0x41FFF8 and
// 0x42FFF4. The second planted address, 0x41FFF8, fits whole into the end of the second chunk and
// also opens the third; the limit leaves it to the third, so it is reported once.
TEST_F(Scan, MatchAcrossChunkBoundaryFoundOnce) {
    api.addRegion(kPid, 0x400000, 3 * kChunk);
    const Bytes pattern = {0x04, 0xE0, 0x00, 0xA0};
    setPattern(scan, pattern);
    // Straddling the first boundary, at the first overlap position, and at the region's end.
    const WideAdrs planted[] = {0x400000 + kChunk - 2, 0x400000 + 2 * kChunk - 8,
                                0x400000 + 3 * kChunk - 4};
    for (WideAdrs at : planted)
        api.poke(kPid, at, pattern);
    EXPECT_EQ(run(0x400000, 0x4FFFFF), PatternScan::End::Finished);
    EXPECT_EQ(matches, Addresses(std::begin(planted), std::end(planted)));
}

// Since the whole region is filled with the pattern byte, the list of matches shows each tested
// address. The chunks test 65535, 65535 and 2 positions, together 2 * kChunk, so a gap or a double
// test at a border would show up.
TEST_F(Scan, OneBytePatternTestsEveryAddressOnce) {
    api.addRegion(kPid, 0x400000, 2 * kChunk, protect::ReadWrite, RegionState::Commit, 0xAA);
    setPattern(scan, {0xAA});
    run(0x400000, 0x41FFFF);
    EXPECT_EQ(chunks, (Addresses{0x400000, 0x40FFFF, 0x41FFFE}))
        << "a full chunk tests 65535 positions; its last byte starts the next chunk";
    ASSERT_EQ(matches.size(), std::size_t(2 * kChunk));
    for (std::size_t i = 0; i < matches.size(); ++i)
        ASSERT_EQ(matches[i], 0x400000 + static_cast<WideAdrs>(i));
    EXPECT_EQ(pacer.checkpoints, 3);
}

// The range is checked after a chunk, not before the first one. 65535 positions would fit the
// two-byte pattern, but the last is left to the next chunk, which is not asked for here, hence
// kChunk - 2 matches.
TEST_F(Scan, StartAboveEndScansOneChunk) {
    api.addRegion(kPid, 0x400000, 4 * kChunk, protect::ReadWrite, RegionState::Commit, 0xAA);
    setPattern(scan, {0xAA, 0xAA});
    const int readsBefore = api.counters.reads;
    run(0x400000, 0x300000);
    EXPECT_EQ(chunks, Addresses{0x400000});
    EXPECT_EQ(api.counters.reads - readsBefore, 1);
    EXPECT_EQ(matches.size(), std::size_t(kChunk - 2));
}

// The three-byte pattern gives a step of 0xFFFD. The chunk at 0x40FFFD holds just the last three
// readable bytes, so the next one is asked for at 0x410000, where reading ends, and a single query
// carries the walk over 16 chunks to 0x510000.
TEST_F(Scan, UnreadableRegionSkippedWithOneQuery) {
    api.addRegion(kPid, 0x400000, kChunk);
    api.addRegion(kPid, 0x410000, 16 * kChunk, protect::NoAccess);
    api.addRegion(kPid, 0x510000, kChunk);
    const Bytes pattern = {0x00, 0x00, 0x01};
    setPattern(scan, pattern);
    api.poke(kPid, 0x510100, pattern);
    const int queriesBefore = api.counters.queries;
    run(0x400000, 0x51FFFF);
    EXPECT_EQ(matches, Addresses{0x510100});
    EXPECT_EQ(api.counters.queries - queriesBefore, 1);
    // Progress shows where a chunk was asked for, before the skip.
    EXPECT_EQ(chunks, (Addresses{0x400000, 0x40FFFD, 0x410000, 0x51FFFD}));
}

// Guards against a walk over unreadable memory landing beyond the end and searching there.
TEST_F(Scan, ChunkBeyondTheEndAfterASkipIsNotSearched) {
    api.addRegion(kPid, 0x400000, kChunk);
    api.addRegion(kPid, 0x7F0000000000, kChunk);
    // Raises the fake's user space to 47 bits so that the region at 0x7F0000000000 lies inside it.
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    const Bytes pattern = {0x5A, 0xA5};
    setPattern(scan, pattern);
    api.poke(kPid, 0x400010, pattern);
    api.poke(kPid, 0x7F0000000010, pattern);
    // The next readable memory after 0x40FFFF lies far above this end, so the skip lands outside
    // the range. The second run has a wide enough end; its matches are added to the first run's,
    // which is why 0x400010 appears twice.
    run(0x400000, 0x7FFFFFFF);
    EXPECT_EQ(matches, Addresses{0x400010});
    run(0x400000, 0x7FFFFFFFFFFF);
    EXPECT_EQ(matches, (Addresses{0x400010, 0x400010, 0x7F0000000010}))
        << "a 64-bit range reaches it";
}

// The reserved region starts below the describable limit, so the walk can step over it to
// 0x510000. The query there fails, and a failed query counts as a finished scan, not as a stopped
// one.
TEST_F(Scan, WalkEndsWhereRegionsCannotBeDescribed) {
    api.addRegion(kPid, 0x400000, kChunk);
    api.addRegion(kPid, 0x410000, 0x100000, protect::NoAccess, RegionState::Reserve);
    api.addRegion(kPid, 0x600000, kChunk);
    api.describableLimit = 0x500000; // the gap from 0x510000 on cannot be described
    const Bytes pattern = {0x5A, 0xA5};
    setPattern(scan, pattern);
    api.poke(kPid, 0x600010, pattern);
    EXPECT_EQ(run(0x400000, 0x7FFFFFFF), PatternScan::End::Finished);
    EXPECT_EQ(matches, Addresses{}) << "memory past a failed query is not reached";
}

// Guards against the walk wrapping from the top of the space back to address 0.
TEST_F(Scan, WalkEndsAtTopOfAddressSpace) {
    const Bytes pattern = {0x5A, 0xA5};
    setPattern(scan, pattern);
    // This low region lies below the start of the scan. Its pattern can be reported only if the
    // walk wraps past the top, so it serves as the trap.
    api.addRegion(kPid, 0x10000, kChunk);
    api.poke(kPid, 0x10010, pattern);
    api.addRegion(kPid, 0xFFFE0000, kChunk);
    api.poke(kPid, 0xFFFEFFFE, pattern);
    EXPECT_EQ(run(0x80000000, platform::kHighestAddress), PatternScan::End::Finished);
    EXPECT_EQ(matches, Addresses{0xFFFEFFFE});

    matches.clear();
    // Now the memory reaches 0xFFFFFFFF and the pattern fills its last two bytes. The address
    // after it no longer fits 32 bits, so the match and the end of the walk both depend on wider
    // sums.
    api.addRegion(kPid, 0xFFFF0000, kChunk);
    api.poke(kPid, 0xFFFFFFFE, pattern);
    run(0xFFFE0000, platform::kHighestAddress);
    EXPECT_EQ(matches, (Addresses{0xFFFEFFFE, 0xFFFFFFFE}));
}

TEST_F(Scan, StopAtACheckpointEndsAfterThatChunk) {
    api.addRegion(kPid, 0x400000, 8 * kChunk);
    setPattern(scan, {0x01});
    // The third checkpoint is the first to return false. Three chunks, three reads and three
    // checkpoints show one checkpoint for each chunk and no read after the refusal.
    pacer.step = [this] { return pacer.checkpoints < 3; };
    const int readsBefore = api.counters.reads;
    EXPECT_EQ(run(0x400000, 0x7FFFFFFF), PatternScan::End::Stopped);
    EXPECT_EQ(chunks.size(), 3u);
    EXPECT_EQ(pacer.checkpoints, 3);
    EXPECT_EQ(api.counters.reads - readsBefore, 3);
}

// Goes through scan, which takes both addresses as hex text. An end that reads as 0 lies below the
// start, so those cases ask for a single chunk and its progress address shows how the start was
// read.
TEST_F(Scan, AddressTextsAreReadLeniently) {
    api.addRegion(kPid, 0x400000, kChunk);
    setPattern(scan, {0x01});
    struct Case {
        const char* start;
        const char* end;
        Addresses chunks;
        const char* label;
    };
    const Case cases[] = {
        {"00400000", "0", {0x400000}, "one chunk"},
        {"400000zz", "", {0x400000}, "up to the first non-hex character"},
        {"ffffffff", "0", {0xFFFFFFFF}, "eight F digits are 0xFFFFFFFF"},
        {"", "3fffff", {0}, "empty start is 0"},
        // Beyond the highest address the walk ends at once, without overflowing its sums.
        {"7fffffffffffffff",
         "8000000000000000",
         {static_cast<WideAdrs>(platform::kHighestAddress)},
         "start and end beyond any address space"},
        {"ffffffffffffffff",
         "0",
         {static_cast<WideAdrs>(platform::kHighestAddress)},
         "sixteen F digits are no negative address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share the fixture's list while scanStart stays 0, so leftovers of the case
        // before would look like a scan that goes backwards.
        chunks.clear();
        scan.scan(api, handle, QString::fromLatin1(c.start), QString::fromLatin1(c.end), hooks,
                  pacer);
        EXPECT_EQ(chunks, c.chunks);
    }
}

// Twelve digits such as 7F12345678A0 pass unchanged, in either letter case. Longer values are cut
// to the highest address instead of wrapping or turning negative, even where they would still fit
// 64 bits, as fourteen F digits do.
TEST(ScanAddress, ValuesBeyondTheAddressSpaceReadAsItsEnd) {
    const struct {
        const char* text;
        WideAdrs address;
    } cases[] = {
        {"", 0},
        {"7fffffff", 0x7FFFFFFF},
        {"7F12345678A0", 0x7F12345678A0},
        {"FFFFFFFFFFFFFF", static_cast<WideAdrs>(platform::kHighestAddress)},
        {"100000000000000", static_cast<WideAdrs>(platform::kHighestAddress)},
        {"ffffffffffffffff", static_cast<WideAdrs>(platform::kHighestAddress)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readScanAddress(QString::fromLatin1(c.text)), c.address);
    }
}

// The target unmaps memory while it is scanned: a region that a query has just described is
// gone when the scan reads it. The scan passes over it, finds nothing there and ends.
class UnmappingApi : public FakeProcessApi {
public:
    bool queryRegion(platform::Handle handle, platform::RemoteAddress address,
                     platform::RegionInfo& region) override {
        const bool described = FakeProcessApi::queryRegion(handle, address, region);
        // The exchange empties afterQuery before the call, so the callback runs once even if it
        // leads to another query. The region was filled in beforehand, which leaves the caller
        // with a description that may no longer hold.
        if (afterQuery)
            std::exchange(afterQuery, nullptr)();
        return described;
    }
    // Serves callers that ask for a whole list of regions. The list is complete before a callback
    // still set at this point runs, so the caller goes on to read from a list that can be out of
    // date.
    bool queryRegions(platform::Handle handle, platform::RemoteAddress from,
                      platform::RemoteAddress to, std::vector<platform::RegionInfo>& out) override {
        const bool described = ProcessApi::queryRegions(handle, from, to, out);
        if (afterQuery)
            std::exchange(afterQuery, nullptr)();
        return described;
    }
    /// Runs once, after the next region query has been answered.
    std::function<void()> afterQuery;
};

// The unreadable region at 0x410000 gives the scan a reason to query before it gets to 0x420000,
// and the callback then removes that region. The pattern at 0x440010 proves that the walk goes on
// behind the new hole.
TEST(ScanWhileUnmapped, ARegionRemovedAfterItsQueryIsPassedOver) {
    constexpr platform::ProcessId kPid = 0x12C;
    const Bytes pattern = {0x5A, 0xA5, 0x3C};
    UnmappingApi api;
    api.addProcess(kPid, "TNKXFS.DAT");
    api.addRegion(kPid, 0x400000, kChunk);
    api.addRegion(kPid, 0x410000, 0x10000, protect::NoAccess);
    api.addRegion(kPid, 0x420000, 2 * kChunk); // described, then unmapped before its read
    api.addRegion(kPid, 0x440000, kChunk);
    api.poke(kPid, 0x420010, pattern);
    api.poke(kPid, 0x440010, pattern);
    api.afterQuery = [&api] { api.removeRegion(kPid, 0x420000); };
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    PatternScan scan;
    setPattern(scan, pattern);
    Addresses chunks;
    // A named variable is needed because the progress hook keeps a reference to it. Zero suits a
    // test that runs one scan.
    const std::size_t scanStart = 0;
    Addresses matches;
    ScriptedPacer pacer;
    PatternScan::Hooks hooks;
    hooks.progress = boundedProgress(pacer, chunks, scanStart);
    hooks.match = [&](WideAdrs a) { matches.push_back(a); };
    EXPECT_EQ(scan.scanRange(api, handle, 0x400000, 0x7FFFFFFF, hooks, pacer),
              PatternScan::End::Finished);
    EXPECT_EQ(matches, Addresses{0x440010}) << "only the memory still mapped";
}

TEST(ScanWhileUnmapped, TheRamSearchPassesOverARunUnmappedAfterTheRegionWalk) {
    constexpr platform::ProcessId kPid = 0x12C;
    UnmappingApi api;
    api.addProcess(kPid, "TNKXFS.DAT");
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    api.addRegion(kPid, 0x20000000, 0x200000); // the RAM, unmapped once the walk has seen it
    const Bytes signature = [] {
        Bytes bytes;
        // The signature is text, with bytes in hex separated by spaces; each part becomes one byte
        // to plant in the fake memory.
        for (const QString& part : kSecondRamSignature.split(QChar(' '), Qt::SkipEmptyParts))
            bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
        return bytes;
    }();
    api.poke(kPid, 0x20000100, signature);
    api.afterQuery = [&api] { api.removeRegion(kPid, 0x20000000); };
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    ScriptedPacer pacer;
    // A bound against an endless search: the 10000th checkpoint returns false, and the count then
    // fails the EXPECT_LT below.
    pacer.step = [&pacer] { return pacer.checkpoints < 10000; };
    const RamScanFinds finds =
        scanForRam(api, handle, 0x10000, (WideAdrs{1} << 47) - 1, RamScanRecognisers{}, pacer);
    EXPECT_LT(pacer.checkpoints, 10000) << "the search ended";
    EXPECT_FALSE(finds.ended);
    EXPECT_TRUE(finds.first.empty() && finds.second.empty() && finds.structure.empty() &&
                finds.hle.empty())
        << "nothing is found in memory that is gone";
}

// No pattern is set, so the test rests on a new PatternScan starting with an empty one. The scan
// has to give up before its first progress call, not merely find nothing.
TEST_F(Scan, EmptyPatternReadsNothing) {
    api.addRegion(kPid, 0x400000, kChunk);
    const int readsBefore = api.counters.reads;
    run(0x400000, 0x7FFFFFFF);
    EXPECT_EQ(api.counters.reads, readsBefore);
    EXPECT_TRUE(chunks.empty());
}

// ---- What the hooks are handed ----------------------------------------------------------------

/// What a scan shows: the progress addresses, the matches with the checkpoint count at which each
/// was handed on, the checkpoints, and how the scan ended.
struct Observed {
    Addresses chunks;
    std::vector<std::pair<WideAdrs, int>> matches;
    int yields = 0;
    PatternScan::End end = PatternScan::End::Finished;
    // Comparing all fields includes the checkpoint count stored beside each match, so a batch
    // handed on later than the single matches would make two scans unequal.
    bool operator==(const Observed&) const = default;
};

// One memory layout with the range and pattern to scan. setUp fills a new fake process, and the
// later fields have to match what it places there.
struct Scenario {
    const char* label;
    std::function<void(FakeProcessApi&, platform::ProcessId)> setUp;
    Bytes pattern;
    WideAdrs start;
    WideAdrs end;
    int stopAtYield = 0; // 0: never stopped
};

// Runs one scenario with a new PatternScan and a new pacer, so nothing carries over between the
// single and the batched run. The number of reads goes out through reads and stays out of
// Observed.
Observed runScenario(FakeProcessApi& api, platform::Handle handle, const Scenario& s, bool batched,
                     int& reads) {
    PatternScan scan;
    setPattern(scan, s.pattern);
    Observed seen;
    ScriptedPacer pacer;
    PatternScan::Hooks hooks;
    const std::size_t scanStart = 0;
    hooks.progress = boundedProgress(pacer, seen.chunks, scanStart);
    if (batched)
        hooks.matches = [&](std::span<const WideAdrs> found) {
            EXPECT_FALSE(found.empty()) << "a chunk without matches is not handed on";
            for (WideAdrs a : found)
                seen.matches.emplace_back(a, seen.yields);
        };
    else
        hooks.match = [&](WideAdrs a) { seen.matches.emplace_back(a, seen.yields); };
    // Counting starts at 1, so a stopAtYield of 0 is never met and the scan runs on. With 2, the
    // second checkpoint returns false.
    pacer.step = [&] { return ++seen.yields != s.stopAtYield; };
    // Both runs of a scenario use the same API object, so its read counter has to be taken as a
    // difference.
    const int before = api.counters.reads;
    seen.end = scan.scanRange(api, handle, s.start, s.end, hooks, pacer);
    reads = api.counters.reads - before;
    return seen;
}

TEST(ScanHooks, BatchedAndSingleMatchesShowTheSameScan) {
    constexpr platform::ProcessId kPid = 0x12C;
    const Bytes sig = {0x04, 0xE0, 0x00, 0xA0, 0x20, 0x00, 0x00, 0x00, 0x94};
    std::mt19937 rng(7);
    const Scenario scenarios[] = {
        {"signature across chunk boundaries and at a region's end",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0x400000, 5 * kChunk);
             // Nine signature bytes give a step of 65527. The first address, offset 65533, is too
             // late for the first chunk and falls to the second; the second, offset 131052, is
             // among the last the second chunk tests; the third, offset 196581, is 3 * 65527 and
             // so opens the fourth chunk. The last fills the region's final nine bytes.
             for (WideAdrs at : {0x400000 + kChunk - 3, 0x400000 + 2 * kChunk - 20,
                                 0x400000 + 3 * kChunk - 27, 0x400000 + 5 * kChunk - 9})
                 api.poke(pid, at, sig);
         },
         sig, 0x400000, 0x7FFFFFFF},
        {"unaligned start, readable runs of odd sizes between holes",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0x400000, 0x23000);
             api.addRegion(pid, 0x423000, 0x5000, protect::NoAccess);
             api.addRegion(pid, 0x428000, 0x1000);
             api.addRegion(pid, 0x429000, 0x1000, protect::NoAccess, RegionState::Reserve);
             api.addRegion(pid, 0x42A000, 3 * kChunk + 0x3000, protect::ReadWrite,
                           RegionState::Commit, 0x01);
             // Five bytes ending at 0x422FFF, the last readable address before the hole, hold four
             // overlapping matches from 0x422FFB to 0x422FFE.
             api.poke(pid, 0x422FFF - 4, Bytes{0x01, 0x01, 0x01, 0x01, 0x01});
             api.poke(pid, 0x428FFE, Bytes{0x01, 0x01});
         },
         {0x01, 0x01},
         0x400123,
         0x7FFFFFFF},
        {"random bytes, a short pattern with many matches",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             auto& region = api.addRegion(pid, 0x400000, 4 * kChunk);
             // With four byte values, a given three-byte pattern is expected about once in 64
             // positions, some 4096 times in this region, so batches hold many entries.
             for (auto& b : region.bytes)
                 b = static_cast<std::uint8_t>(rng() % 4);
         },
         {0x01, 0x02, 0x03},
         0x400000,
         0x7FFFFFFF},
        {"stopped at the second yield",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0x400000, 8 * kChunk, protect::ReadWrite, RegionState::Commit,
                           0xAA);
         },
         {0xAA},
         0x400000,
         0x7FFFFFFF,
         2},
        {"start above the end reads one chunk",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0x400000, 4 * kChunk, protect::ReadWrite, RegionState::Commit,
                           0xAA);
         },
         {0xAA, 0xAA},
         0x400000,
         0x300000},
        {"the last chunk starts at the end and runs past it",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             // The signature lies at 0x41FFCE, beyond the end of 0x410000 but inside the chunk
             // that starts at 0x40FFF7. The end limits where a chunk may start, not how far it
             // reaches.
             api.addRegion(pid, 0x400000, 3 * kChunk);
             api.poke(pid, 0x400000 + 2 * kChunk - 50, sig);
         },
         sig, 0x400000, 0x400000 + kChunk},
        {"unreadable end skips to the next readable chunk",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0x400000, kChunk);
             api.addRegion(pid, 0x410000, 0x100000, protect::NoAccess);
             api.addRegion(pid, 0x510000, kChunk);
             api.poke(pid, 0x510010, sig);
         },
         sig, 0x400000, 0x410000},
        {"the walk ends at the top of the address space",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0xFFFE0000, 2 * kChunk);
             // The nine bytes run from 0xFFFFFFF7 to 0xFFFFFFFF, so this match ends on the last
             // byte below 4 GiB.
             api.poke(pid, 0xFFFFFFFF - 8, sig);
             api.poke(pid, 0xFFFEFFF0, sig);
         },
         sig, 0xFFFE0000, 0xFFFFFFFF},
        {"a region query fails",
         [&](FakeProcessApi& api, platform::ProcessId pid) {
             api.addRegion(pid, 0x400000, kChunk);
             api.addRegion(pid, 0x410000, 0x100000, protect::NoAccess, RegionState::Reserve);
             api.addRegion(pid, 0x600000, kChunk);
             api.describableLimit = 0x500000;
         },
         {0x00, 0x00},
         0x400000,
         0x7FFFFFFF},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.label);
        FakeProcessApi api;
        api.addProcess(kPid, "TNKXFS.DAT");
        // Called once for both runs, which matters for the random scenario: a second call would
        // draw other bytes, and the two scans would no longer see the same memory.
        s.setUp(api, kPid);
        const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
        int singleReads = 0;
        int batchedReads = 0;
        const Observed single = runScenario(api, handle, s, false, singleReads);
        const Observed batched = runScenario(api, handle, s, true, batchedReads);
        EXPECT_EQ(batched, single);
        EXPECT_EQ(batchedReads, singleReads);
        // Two scans that did nothing would compare equal, so this makes sure that there was
        // something to compare.
        EXPECT_FALSE(single.chunks.empty());
        EXPECT_EQ(single.end,
                  s.stopAtYield != 0 ? PatternScan::End::Stopped : PatternScan::End::Finished);
        if (s.stopAtYield != 0) {
            EXPECT_EQ(single.yields, s.stopAtYield) << "no checkpoint after the one that stopped";
        }
    }
}

// With both hooks set, the batch hook takes the matches and the single one stays silent. The batch
// sizes 65535, 65535 and 2 add up to the 2 * kChunk bytes of the region.
TEST(ScanHooks, BatchedMatchesComeOncePerChunk) {
    FakeProcessApi api;
    api.addProcess(0x12C, "TNKXFS.DAT");
    api.addRegion(0x12C, 0x400000, 2 * kChunk, protect::ReadWrite, RegionState::Commit, 0xAA);
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, 0x12C);
    PatternScan scan;
    setPattern(scan, {0xAA});
    std::vector<std::size_t> batches;
    Addresses chunks;
    const std::size_t scanStart = 0;
    ScriptedPacer pacer;
    PatternScan::Hooks hooks;
    hooks.progress = boundedProgress(pacer, chunks, scanStart);
    hooks.matches = [&](std::span<const WideAdrs> found) { batches.push_back(found.size()); };
    hooks.match = [](WideAdrs) { FAIL() << "per-match hook called beside the batch hook"; };
    scan.scanRange(api, handle, 0x400000, 0x41FFFF, hooks, pacer);
    EXPECT_EQ(batches, (std::vector<std::size_t>{kChunk - 1, kChunk - 1, 2}));
    EXPECT_EQ(scan.ScanBuff[0], 0xAA) << "ScanBuff holds the last chunk read";
}

TEST(ScanHooks, ACheckpointThatThrowsEndsTheScanAndTheNextRunsWhole) {
    FakeProcessApi api;
    api.addProcess(0x12C, "TNKXFS.DAT");
    api.addRegion(0x12C, 0x400000, 8 * kChunk);
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, 0x12C);
    PatternScan scan;
    setPattern(scan, {0x00, 0x00});
    Addresses chunks;
    std::size_t scanStart = 0;
    ScriptedPacer pacer;
    PatternScan::Hooks hooks;
    hooks.progress = boundedProgress(pacer, chunks, scanStart);
    // Throws out of the second checkpoint, after two chunks have been asked for. The exception has
    // to pass through scanRange to the caller.
    pacer.step = [&pacer]() -> bool {
        if (pacer.checkpoints == 2)
            throw std::runtime_error("window closed");
        return true;
    };
    EXPECT_THROW(scan.scanRange(api, handle, 0x400000, 0x7FFFFFFF, hooks, pacer),
                 std::runtime_error);
    EXPECT_EQ(chunks.size(), 2u);
    // A second scan starts from its own start and runs to the end.
    scanStart = chunks.size();
    pacer.step = nullptr;
    std::size_t found = 0;
    // Set just for the second scan, so found counts its matches alone. In zeroed memory the
    // two-byte pattern fits at 8 * kChunk - 1 = 524287 positions; matches left over from the
    // broken scan would raise that number, and a wrong starting point would lower it.
    hooks.matches = [&](std::span<const WideAdrs> m) { found += m.size(); };
    EXPECT_EQ(scan.scanRange(api, handle, 0x400000, 0x7FFFFFFF, hooks, pacer),
              PatternScan::End::Finished);
    EXPECT_EQ(found, std::size_t(8 * kChunk - 1));
}

} // namespace
} // namespace tobimaru
