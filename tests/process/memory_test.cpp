/*
 * Runs the functions that read, write and walk another process's memory against a fake process
 * API, where regions, protections and failures can be set exactly. The fixture opens one fake
 * process; each test then adds the regions it needs and compares bytes, flags, prompts or the
 * fake's call counters. ReadMemFill marks a byte it read with flag 0 and one it could not read
 * with 1. When its first read yields nothing, it asks once for the next region and goes on from
 * there.
 */
#include "process/memory.h"

#include "fake/fake_process_api.h"
#include "process/process_messages.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
using platform::RegionState;
namespace protect = platform::protect;

constexpr platform::ProcessId kPid = 0x1234;

// Shared start for the tests: a fake process opened with full access, and a prompter that records
// the messages it is asked to show. The regions are left to each test, so the address layout
// stands next to the numbers expected from it.
class Memory : public ::testing::Test {
protected:
    Memory() {
        api.addProcess(kPid, "C:\\EMU\\TNKXFS.DAT");
        handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    }

    /// A readable region whose bytes count up from `first`.
    void addCounting(std::uint64_t base, std::uint64_t size, std::uint8_t first) {
        api.addRegion(kPid, base, size);
        std::vector<std::uint8_t> bytes(size);
        // The counter is a single byte and wraps from 0xFF to 0, so the byte at offset n holds the
        // low 8 bits of first + n.
        std::iota(bytes.begin(), bytes.end(), first);
        api.poke(kPid, base, bytes);
    }

    FakeProcessApi api;
    platform::Handle handle = 0;
    RecordingPrompter prompter;
};

TEST_F(Memory, ReadMemBlockStopsAtFirstUnreadableByte) {
    addCounting(0x10000, 0x100, 0);
    api.addRegion(kPid, 0x10100, 0x100, protect::NoAccess);
    std::vector<std::uint8_t> buf(0x40, 0xEE);
    // 0x100F0 + 0x10 = 0x10100 is where the unreadable region starts, so 16 of the 64 bytes asked
    // for arrive, the last being 0xFF.
    EXPECT_EQ(ReadMemBlock(api, handle, 0x100F0, 0x40, buf.data()), 0x10);
    EXPECT_EQ(buf[0], 0xF0);
    EXPECT_EQ(buf[0xF], 0xFF);
    EXPECT_EQ(ReadMemBlock(api, handle, 0x10100, 0x40, buf.data()), 0);
    EXPECT_EQ(ReadMemBlock(api, 0, 0x10000, 0x40, buf.data()), 0) << "handle 0";
}

// Guards against a wide address being wrapped into a low one: above a 32-bit target's space
// (the target itself refuses it), and above any address space (never asked for at all).
TEST_F(Memory, NoWrappedAccessAboveTheAddressSpace) {
    addCounting(0x10000, 0x100, 0);
    // Cut to 32 bits, 0x100010000 becomes 0x10000, the start of the readable region, so a wrapped
    // access would succeed and show up below.
    for (const WideAdrs above :
         {WideAdrs{0x100010000}, static_cast<WideAdrs>(platform::kAddressSpaceEnd + 0x10000)}) {
        SCOPED_TRACE(above);
        std::vector<std::uint8_t> data(0x10, 0xEE), flags(0x10);
        EXPECT_EQ(ReadMemBlock(api, handle, above, 0x10, data.data()), 0);
        ReadMemFill(api, handle, above, 0x10, data.data(), flags.data());
        EXPECT_EQ(flags, std::vector<std::uint8_t>(0x10, 1));

        WideAdrs adrs = above;
        EXPECT_EQ(NextRegionAdrs(api, handle, adrs), 0);
        EXPECT_FALSE(WriteMemByte(api, handle, above, 0x55, prompter));
        // Had the write wrapped, this byte would hold 0x55 instead of its starting 0.
        EXPECT_EQ(api.peek(kPid, 0x10000, 1)[0], 0x00);
    }
    const int readsBefore = api.counters.reads;
    std::vector<std::uint8_t> data(0x10);
    ReadMemBlock(api, handle, static_cast<WideAdrs>(platform::kAddressSpaceEnd), 0x10, data.data());
    EXPECT_EQ(api.counters.reads, readsBefore) << "nothing asked beyond every address space";
}

TEST_F(Memory, ReadMemFillSpillsIntoNextRegion) {
    api.addRegion(kPid, 0x20000, 0x1000, protect::NoAccess, RegionState::Reserve);
    addCounting(0x21000, 0x1000, 0x40);
    std::vector<std::uint8_t> data(32, 0xEE), flags(32, 0xEE);
    const auto before = api.counters;

    // The range starts at 0x20FF6, so its first 10 bytes lie in the reserved region and the other
    // 22 are the first ones at 0x21000.
    ReadMemFill(api, handle, 0x21000 - 10, 32, data.data(), flags.data());

    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flags[i], i < 10 ? 1 : 0);
        if (i >= 10) {
            EXPECT_EQ(data[i], 0x40 + (i - 10));
        }
    }
    EXPECT_EQ(api.counters.reads - before.reads, 2) << "one read plus one spill read";
    EXPECT_EQ(api.counters.queries - before.queries, 1);
}

TEST_F(Memory, ReadMemFillSpillStopsAtTheNextUnreadableRegion) {
    api.addRegion(kPid, 0x20000, 0x1000, protect::NoAccess, RegionState::Reserve);
    addCounting(0x21000, 0x8, 0x40);
    std::vector<std::uint8_t> data(32), flags(32);
    // The range starts 4 bytes below a region of 8: flags 0 to 3 are 1, flags 4 to 11 are 0, and
    // the last 20 are 1 because the spill ends with that region.
    ReadMemFill(api, handle, 0x21000 - 4, 32, data.data(), flags.data());
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flags[i], (i >= 4 && i < 12) ? 0 : 1);
    }
}

TEST_F(Memory, ReadMemFillWithNothingReadable) {
    api.addRegion(kPid, 0x20000, 0x1000, protect::NoAccess, RegionState::Reserve);
    api.addRegion(kPid, 0x21000, 0x1000, protect::NoAccess);
    std::vector<std::uint8_t> data(32), flags(32, 0);
    ReadMemFill(api, handle, 0x21000 - 10, 32, data.data(), flags.data());
    EXPECT_EQ(flags, std::vector<std::uint8_t>(32, 1));

    // Back to 0, so the 1s expected below must come from the second call and not be left over from
    // the first.
    std::fill(flags.begin(), flags.end(), 0);
    ReadMemFill(api, 0, 0x21000 - 10, 32, data.data(), flags.data());
    EXPECT_EQ(flags, std::vector<std::uint8_t>(32, 1)) << "handle 0";
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(Memory, ReadMemFillPartialReadMakesNoSpill) {
    addCounting(0x20000, 0x10, 0);
    api.addRegion(kPid, 0x20010, 0x10, protect::NoAccess);
    addCounting(0x20020, 0x10, 0x80);
    std::vector<std::uint8_t> data(0x30), flags(0x30);
    const int queriesBefore = api.counters.queries;
    // The first read yields 0x10 bytes, and a partly successful read is not followed by a region
    // query. The bytes from 0x20020 on therefore end up flagged 1 although they are readable.
    ReadMemFill(api, handle, 0x20000, 0x30, data.data(), flags.data());
    for (int i = 0; i < 0x30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flags[i], i < 0x10 ? 0 : 1);
    }
    EXPECT_EQ(api.counters.queries, queriesBefore);
}

TEST_F(Memory, WriteMemByte) {
    // Read-only protection does not stop the write: it is expected to succeed and to raise no
    // prompt.
    api.addRegion(kPid, 0x401000, 0x1000, protect::ReadOnly);
    EXPECT_TRUE(WriteMemByte(api, handle, 0x401234, 0x0A, prompter));
    EXPECT_EQ(api.peek(kPid, 0x401234, 1)[0], 0x0A);
    EXPECT_TRUE(prompter.calls.empty());

    struct Case {
        platform::Handle handle;
        bool reportZero;
        WideAdrs adrs;
        std::uint8_t value;
        const char* expected;
        const char* label;
    };
    const Case cases[] = {
        {handle, true, 0x401234, 0x0A, "Address=00401234 Data=0A", "write reports 0 bytes"},
        {0, false, 0x80001234, 0xFF, "Address=80001234 Data=FF", "handle 0"},
        {handle, false, 0x500000, 0x05, "Address=00500000 Data=05", "unmapped address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Set anew in each case, so the zero report of the first one does not carry over to the
        // next.
        api.writesReportZero = c.reportZero;
        prompter.calls.clear();
        EXPECT_FALSE(WriteMemByte(api, c.handle, c.adrs, c.value, prompter));
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text,
                  QStringLiteral("書き込みに失敗しました。\r") + QString::fromLatin1(c.expected));
        EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Tobimaru"));
        EXPECT_EQ(prompter.calls[0].buttons, Buttons::Ok);
    }
}

TEST_F(Memory, NextRegionAdrs) {
    api.addRegion(kPid, 0x400000, 0x10000);
    api.addRegion(kPid, 0x500000, 0x1000, protect::NoAccess, RegionState::Reserve);
    api.addRegion(kPid, 0xFFFF0000, 0x10000);
    // The fake describes nothing from this address up, which makes the query at exactly 0xC0000000
    // return 0.
    api.describableLimit = 0xC0000000;
    struct Case {
        platform::Handle handle;
        WideAdrs adrs;
        WideAdrs next;
        const char* label;
    };
    const Case cases[] = {
        {handle, 0x400000, 0x410000, "region start"},
        {handle, 0x40FFFF, 0x410000, "last byte of a region"},
        {handle, 0x410000, 0x500000, "gap ends where the next region starts"},
        {handle, 0x500800, 0x501000, "unreadable region"},
        {handle, 0xC0000000, 0, "beyond what the system describes"},
        {0, 0x400000, 0, "handle 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // NextRegionAdrs overwrites the address it is given, with 0 on failure, so it gets a copy
        // of the table's constant.
        WideAdrs adrs = c.adrs;
        EXPECT_EQ(NextRegionAdrs(api, c.handle, adrs), c.next);
        EXPECT_EQ(adrs, c.next) << "stored back";
    }
    // With the limit still at 0xC0000000 the top region would not be described. Its end is
    // 0xFFFF0000 + 0x10000 = 0x100000000, which needs more than 32 bits; cut short it would read
    // as 0, the failure value.
    api.describableLimit = platform::kAddressSpaceEnd;
    WideAdrs top = 0xFFFF8000;
    EXPECT_EQ(NextRegionAdrs(api, handle, top), WideAdrs{platform::kAddressSpaceEnd32})
        << "the last region's end";
}

} // namespace
} // namespace tobimaru
