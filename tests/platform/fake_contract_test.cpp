// The contract suite against the in-memory fake, whose regions can be shaped to the byte: here
// the readable block after the unreadable one starts only 10 bytes further on.

#include "fake/fake_process_api.h"
#include "process_api_contract.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace tobimaru::test {
namespace {

using platform::FakeProcessApi;

// Builds the contract suite's target out of fake regions laid end to end: 0x1000 writable bytes at
// 00400000, 10 inaccessible ones at 00401000, 0x1000 read-only ones at 0040100A, then free space
// from 0040200A up to 00406000. The suite learns the addresses and expected contents through the
// overrides, so the constants and the regions added in the constructor must agree.
class FakeTarget : public ContractTarget {
public:
    FakeTarget() {
        fake_.addProcess(kPid, "TNKXFS.DAT");
        fake_.addProcess(kPid + 1, "other.exe");
        addPatterned(kReadWrite, platform::protect::ReadWrite, &FakeTarget::readWriteByte);
        fake_.addRegion(kPid, kNoAccess.address, kNoAccess.size, platform::protect::NoAccess);
        addPatterned(kReadOnly, platform::protect::ReadOnly, &FakeTarget::readOnlyByte);
        // Bounds the gap from above: 0040200A + 3FF6 = 00406000. Without this region the free
        // space would run on past the size that gap() reports.
        fake_.addRegion(kPid, kGap.end(), 0x1000, platform::protect::ReadWrite);
    }

    platform::ProcessApi& api() override { return fake_; }
    platform::ProcessId pid() const override { return kPid; }
    std::string imageName() const override { return "TNKXFS.DAT"; }
    Block readWriteBlock() const override { return kReadWrite; }
    // The cast keeps the low 8 bits: offset 37 gives 260, stored as 4. Since 7 is odd, 256
    // neighbouring offsets give 256 different values, so a copy shifted by less than 256 bytes
    // shows.
    std::uint8_t readWriteByte(std::uint32_t offset) const override {
        return static_cast<std::uint8_t>(offset * 7 + 1);
    }
    Block noAccessBlock() const override { return kNoAccess; }
    Block readOnlyBlock() const override { return kReadOnly; }
    // Differs from readWriteByte at every offset: the two are 4 * offset + 2 apart, which is never
    // a multiple of 256.
    std::uint8_t readOnlyByte(std::uint32_t offset) const override {
        return static_cast<std::uint8_t>(offset * 11 + 3);
    }
    Block gap() const override { return kGap; }
    void endTarget() override { fake_.exitProcess(kPid); }
    // Must stay different from kPid and kPid + 1, the two ids added in the constructor.
    platform::ProcessId absentPid() const override { return 4242; }
    // An assignment yields its value, so this both sets the flag and returns true, as do the next
    // two. Nothing in this class clears the flags again.
    bool makeSnapshotFail() override { return fake_.failSnapshot = true; }
    bool makeSnapshotCloseFail() override { return fake_.failCloseSnapshot = true; }
    bool makeWritesReportZero() override { return fake_.writesReportZero = true; }

private:
    // Above 7FFFFFFF, so an id kept in a signed 32-bit integer would turn negative.
    static constexpr platform::ProcessId kPid = 0x8000012C;
    static constexpr Block kReadWrite{0x00400000, 0x1000};
    static constexpr Block kNoAccess{0x00401000, 10};
    static constexpr Block kReadOnly{0x0040100A, 0x1000};
    static constexpr Block kGap{0x0040200A, 0x3FF6};

    void addPatterned(Block block, std::uint32_t protection,
                      std::uint8_t (FakeTarget::*byteAt)(std::uint32_t) const) {
        // Filled through the returned region rather than by a write call, so the read-only block
        // gets its contents too.
        auto& region = fake_.addRegion(kPid, block.address, block.size, protection);
        for (std::uint32_t i = 0; i < block.size; ++i)
            region.bytes[i] = (this->*byteAt)(i);
    }

    FakeProcessApi fake_;
};

std::unique_ptr<ContractTarget> makeFakeTarget() {
    return std::make_unique<FakeTarget>();
}

// The suite gets the function, not a target, so no target is built at registration. The name
// generator returns a constant, so a second value here would need a name of its own.
INSTANTIATE_TEST_SUITE_P(Fake, ProcessApiContract, ::testing::Values(&makeFakeTarget),
                         [](const auto&) { return std::string("fake"); });

// The test backdoor copies runs across region boundaries, whatever the protection, and stops
// at the first byte outside committed memory.
TEST(FakeBackdoor, PeekAndPokeCrossRegionsAndStopAtUncommittedBytes) {
    using Bytes = std::vector<std::uint8_t>;
    constexpr platform::ProcessId kPid = 1;
    FakeProcessApi fake;
    fake.addProcess(kPid, "x.exe");
    fake.addRegion(kPid, 0x1000, 0x10, platform::protect::ReadWrite);
    fake.addRegion(kPid, 0x1010, 0x10, platform::protect::NoAccess);
    fake.addRegion(kPid, 0x1020, 0x10, platform::protect::ReadOnly, platform::RegionState::Commit,
                   0x77);
    fake.addRegion(kPid, 0x1030, 0x10, platform::protect::NoAccess, platform::RegionState::Reserve);

    // 40 bytes from 0x1004 end at 0x102B: 12 in the first region, 16 in the second and 12 in the
    // third, whose last four keep the fill 0x77.
    Bytes data(0x28);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    fake.poke(kPid, 0x1004, data); // over all three committed regions
    EXPECT_EQ(fake.peek(kPid, 0x1004, data.size()), data);
    EXPECT_EQ(fake.peek(kPid, 0x1000, 4), Bytes(4, 0));
    EXPECT_EQ(fake.peek(kPid, 0x102C, 4), Bytes(4, 0x77));

    // 0x102F is committed but 0x1030 is only reserved, which counts as outside.
    EXPECT_THROW(fake.peek(kPid, 0x102F, 2), std::out_of_range);
    EXPECT_THROW(fake.poke(kPid, 0x102E, {0xA1, 0xA2, 0xA3}), std::out_of_range);
    EXPECT_EQ(fake.peek(kPid, 0x102E, 2), (Bytes{0xA1, 0xA2})) << "written up to the gap";
    EXPECT_THROW(fake.peek(kPid, 0x0FFF, 1), std::out_of_range);
    // 0x0FF0 + 0x11 = 0x1001, one byte into the first region.
    EXPECT_THROW(fake.addRegion(kPid, 0x0FF0, 0x11), std::invalid_argument)
        << "regions are found by their bases, so they may not overlap";
}

// The fake keeps the backends' rule for exported RAM: a view counts only where it maps its object
// from offset 0, and the preferred number comes before another (a sandboxed emulator's).
TEST(FakeSharedMemory, ViewsOfOffsetZeroAndThePreferredNumber) {
    constexpr platform::ProcessId kPid = 7;
    struct View {
        std::uint64_t base;
        const char* name;
        std::uint64_t offset;
        std::uint32_t protection;
    };
    // The number is the preferred one; a case without a base expects the search to fail, and its
    // empty name is never compared.
    const struct {
        const char* label;
        std::vector<View> views;
        std::uint64_t number;
        std::optional<std::uint64_t> base;
        const char* name;
    } cases[] = {
        {"a view of offset 8 MiB below the view of offset 0",
         {{0x10000000, "duckstation_7", 0x800000, platform::protect::ReadWrite},
          {0x20000000, "duckstation_7", 0, platform::protect::ReadWrite}},
         7,
         0x20000000,
         "duckstation_7"},
        {"only a view of offset 8 MiB",
         {{0x10000000, "duckstation_7", 0x800000, platform::protect::ReadWrite}},
         7,
         std::nullopt,
         ""},
        {"a writable view after a read-only one",
         {{0x10000000, "duckstation_7", 0, platform::protect::ReadOnly},
          {0x20000000, "duckstation_7", 0, platform::protect::ReadWrite}},
         7,
         0x20000000,
         "duckstation_7"},
        {"a sandboxed emulator's number",
         {{0x10000000, "duckstation_2", 0, platform::protect::ReadWrite}},
         7,
         0x10000000,
         "duckstation_2"},
        {"the preferred number over a lower other one",
         {{0x10000000, "duckstation_2", 0, platform::protect::ReadWrite},
          {0x20000000, "duckstation_7", 0, platform::protect::ReadWrite}},
         7,
         0x20000000,
         "duckstation_7"},
        {"not digits after the prefix",
         {{0x10000000, "duckstation_7x", 0, platform::protect::ReadWrite},
          {0x20000000, "duckstation_", 0, platform::protect::ReadWrite}},
         7,
         std::nullopt,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessApi fake;
        fake.addProcess(kPid, "duckstation-qt");
        for (const View& view : c.views) {
            // Views lie 0x10000000 apart and take 0x200000 each, so they cannot overlap, which
            // addRegion would refuse.
            auto& region = fake.addRegion(kPid, view.base, 0x200000, view.protection);
            region.sharedName = view.name;
            region.sharedOffset = view.offset;
        }
        const platform::Handle handle = fake.openProcess(platform::kProcessAllAccess, false, kPid);
        platform::SharedMemoryView found;
        ASSERT_EQ(fake.findSharedMemory(handle, "duckstation_", c.number, found),
                  c.base.has_value());
        if (c.base) {
            EXPECT_EQ(found.region.baseAddress, *c.base);
            EXPECT_EQ(found.name, c.name);
        }
    }
}

} // namespace
} // namespace tobimaru::test
