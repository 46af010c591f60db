// The readable extent that clips every read and write of the backends, against a raw layer that
// behaves as Wine does: its transfers succeed with zeros (or are silently dropped) for free,
// reserved, no-access and guard pages, so only the region query can tell where readable memory
// ends.

#include "platform/readable_extent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace platform {
namespace {

/// A target whose raw reads and writes never fail: bytes of unreadable regions read as zeros and
/// writes to them report success.
class TrustingRawLayer {
public:
    struct Region {
        std::uint64_t base;
        std::uint64_t size;
        RegionState state;
        std::uint32_t protect;
    };

    explicit TrustingRawLayer(std::vector<Region> regions) : regions_(std::move(regions)) {
        for (const Region& region : regions_)
            if (region.state == RegionState::Commit)
                for (std::uint64_t a = region.base; a < region.base + region.size; ++a)
                    memory_[a - kBase] = static_cast<std::uint8_t>(a * 7 + 3);
    }

    bool query(std::uint64_t address, RegionInfo& info) const {
        ++queries;
        for (const Region& region : regions_)
            if (address >= region.base && address < region.base + region.size) {
                info = RegionInfo{region.base,  region.base,    region.protect,  region.size,
                                  region.state, region.protect, memtype::Private};
                return true;
            }
        return false;
    }

    std::size_t rawRead(std::uint64_t address, std::size_t count, std::uint8_t* out) const {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = readable(address + i) ? memory_[address + i - kBase] : 0;
        return count;
    }

    std::size_t rawWrite(std::uint64_t address, std::size_t count, const std::uint8_t* in) {
        for (std::size_t i = 0; i < count; ++i)
            if (readable(address + i))
                memory_[address + i - kBase] = in[i];
        return count;
    }

    std::uint8_t byte(std::uint64_t address) const { return memory_[address - kBase]; }

    RegionQuery queryFunction() const {
        return [this](std::uint64_t a, RegionInfo& r) { return query(a, r); };
    }

    mutable int queries = 0;
    static constexpr std::uint64_t kBase = 0x10000;

private:
    bool readable(std::uint64_t address) const {
        RegionInfo info;
        return query(address, info) && isReadable(info);
    }

    std::vector<Region> regions_;
    std::array<std::uint8_t, 0x10000> memory_{};
};

using R = TrustingRawLayer::Region;
constexpr auto Commit = RegionState::Commit;

// Read-write, then read-only right after it, then no-access, a guard page, a reserved region,
// a free one, and a read-write one after the free one.
const std::vector<R> kLayout{
    {0x10000, 0x1000, Commit, protect::ReadWrite},
    {0x11000, 0x1000, Commit, protect::ReadOnly},
    {0x12000, 0x1000, Commit, protect::NoAccess},
    {0x13000, 0x1000, Commit, protect::ReadWrite | protect::Guard},
    {0x14000, 0x1000, RegionState::Reserve, 0},
    {0x15000, 0x1000, RegionState::Free, protect::NoAccess},
    {0x16000, 0x1000, Commit, protect::ExecuteRead},
};

std::size_t read(TrustingRawLayer& raw, std::uint64_t address, std::vector<std::uint8_t>& out) {
    return transferReadable(address, out.size(), raw.queryFunction(),
                            [&](std::uint64_t at, std::size_t n) {
                                return raw.rawRead(at, n, out.data() + (at - address));
                            });
}

TEST(ReadableExtent, ReadRunningIntoUnreadableMemoryReturnsOnlyTheReadablePart) {
    TrustingRawLayer raw(kLayout);
    std::vector<std::uint8_t> bytes(0x3000, 0xEE);
    // From the middle of the read-write region, across the read-only one, into no-access.
    ASSERT_EQ(read(raw, 0x10800, bytes), 0x1800u);
    for (std::uint64_t i = 0; i < 0x1800; ++i)
        ASSERT_EQ(bytes[i], raw.byte(0x10800 + i)) << "byte " << i;
    EXPECT_EQ(bytes[0x1800], 0xEE) << "nothing is copied past the readable part";
}

TEST(ReadableExtent, ReadsStartingOnUnreadableMemoryGiveZero) {
    struct Case {
        std::uint64_t address;
        const char* label;
    };
    const Case cases[] = {{0x12000, "no-access"}, {0x13000, "guard"},       {0x14000, "reserved"},
                          {0x15FFF, "free"},      {0x17000, "undescribed"}, {0x0FFFF, "below"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrustingRawLayer raw(kLayout);
        std::vector<std::uint8_t> bytes(16);
        EXPECT_EQ(read(raw, c.address, bytes), 0u);
    }
}

TEST(ReadableExtent, EndStopsAtTheRequestAndRunsOnPastFourGiB) {
    TrustingRawLayer raw(kLayout);
    EXPECT_EQ(readableEnd(0x10010, 0x10020, raw.queryFunction()), 0x10020u);
    EXPECT_EQ(readableEnd(0x16000, 0x20000, raw.queryFunction()), 0x17000u);

    // A region that reaches past 4 GiB (a 64-bit target) carries the run on over the line.
    const RegionQuery high = [](std::uint64_t a, RegionInfo& r) {
        r = RegionInfo{0xFFFF0000, 0xFFFF0000,         protect::ReadWrite, 0x20000,
                       Commit,     protect::ReadWrite, memtype::Private};
        return a >= 0xFFFF0000 && a < 0x100010000;
    };
    EXPECT_EQ(readableEnd(0xFFFFFFF0, 0x100000100, high), 0x100000100u);
    EXPECT_EQ(readableEnd(0x100000000, 0x100020000, high), 0x100010000u);
}

TEST(ReadableExtent, WritesToNoAccessPagesFailAndStopBeforeThem) {
    TrustingRawLayer raw(kLayout);
    const std::vector<std::uint8_t> data(0x20, 0x5A);
    auto write = [&](std::uint64_t address) {
        return transferReadable(address, data.size(), raw.queryFunction(),
                                [&](std::uint64_t at, std::size_t n) {
                                    return raw.rawWrite(at, n, data.data() + (at - address));
                                });
    };
    EXPECT_EQ(write(0x12000), 0u) << "no-access";
    EXPECT_EQ(write(0x13010), 0u) << "guard";
    EXPECT_EQ(write(0x11FF0), 0x10u) << "read-only into no-access";
    EXPECT_EQ(raw.byte(0x11FFF), 0x5A);
}

TEST(ReadableExtent, QueryThatDoesNotMoveOnEndsTheRun) {
    // Guards against an endless loop when a query answers with a region that does not hold the
    // address asked about (or with an empty one).
    int calls = 0;
    const RegionQuery stuck = [&](std::uint64_t, RegionInfo& r) {
        ++calls;
        r = RegionInfo{0x1000, 0x1000, protect::ReadWrite, 0x1000, Commit, protect::ReadWrite, 0};
        return true;
    };
    EXPECT_EQ(readableEnd(0x1800, 0x9000, stuck), 0x2000u);
    EXPECT_EQ(calls, 2);
    const RegionQuery empty = [](std::uint64_t a, RegionInfo& r) {
        r = RegionInfo{a, a, protect::ReadWrite, 0, Commit, protect::ReadWrite, 0};
        return true;
    };
    EXPECT_EQ(readableEnd(0x1800, 0x9000, empty), 0x1800u);
}

TEST(ReadableExtent, RawTransferThatStopsShortIsPassedOn) {
    TrustingRawLayer raw(kLayout);
    EXPECT_EQ(transferReadable(0x10000, 0x800, raw.queryFunction(),
                               [](std::uint64_t, std::size_t n) { return n / 2; }),
              0x400u);
    int moves = 0;
    EXPECT_EQ(transferReadable(0x12000, 0x800, raw.queryFunction(),
                               [&](std::uint64_t, std::size_t n) { return ++moves, n; }),
              0u);
    EXPECT_EQ(moves, 0) << "nothing is moved when the first byte is unreadable";
}

} // namespace
} // namespace platform
