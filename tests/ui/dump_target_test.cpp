// The dump window's target against the fake backend: it reads and writes the process the
// attachment model has attached (as the model says at each call) and reports failed writes itself.

#include "fake/fake_process_api.h"
#include "process/prompter.h"
#include "ui/dump_target.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tobimaru::ui::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr platform::ProcessId kPid = 0x4242;
constexpr platform::ProcessId kOtherPid = 0x4343;

// Three adjacent regions of 0x100 bytes: the outer two can be read, the middle one at 0x10100
// cannot. Known bytes sit against both borders, so one short read can cross from readable to
// unreadable or back.
class DumpTargetTest : public ::testing::Test {
protected:
    DumpTargetTest() {
        api.addProcess(kPid, "TNKXFS.DAT");
        api.addRegion(kPid, 0x10000, 0x100);
        api.addRegion(kPid, 0x10100, 0x100, platform::protect::NoAccess);
        api.addRegion(kPid, 0x10200, 0x100);
        // These four bytes fill 0x100FC to 0x100FF, the very end of the first region.
        api.poke(kPid, 0x100FC, {1, 2, 3, 4});
        api.poke(kPid, 0x10200, {5, 6});
        model.attach(kPid);
    }

    /// Reads `count` bytes at `address`: the data bytes that were read ("**" for the others).
    std::vector<int> read(WideAdrs address, std::size_t count) {
        // The 0xEE filling makes a flag that the target left untouched fail the 0-or-1 check
        // below.
        Bytes data(count, 0xEE);
        Bytes flags(count, 0xEE);
        target.read(address, data, flags);
        std::vector<int> shown;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(flags[i] == 0 || flags[i] == 1) << "flag " << i;
            shown.push_back(flags[i] == 0 ? data[i] : -1);
        }
        return shown;
    }

    // The order of declaration matters: the model is built on the API and the target on the model
    // and the prompter, and destruction runs the other way round.
    platform::FakeProcessApi api;
    RecordingPrompter prompter;
    AttachmentModel model{api};
    ModelDumpTarget target{model, prompter};
};

TEST_F(DumpTargetTest, ReadsWhatIsReadableAndFlagsTheRest) {
    // In the second row, 0x100FE and 0x100FF give 3 and 4, while 0x10100 and 0x10101 lie in the
    // region without access and come back flagged.
    struct Case {
        const char* label;
        WideAdrs address;
        std::size_t count;
        std::vector<int> expected; // -1: flagged unreadable
    } cases[] = {
        {"inside a region", 0x100FC, 4, {1, 2, 3, 4}},
        {"running into an unreadable region", 0x100FE, 4, {3, 4, -1, -1}},
        {"from an unreadable region into a readable one", 0x101FE, 4, {-1, -1, 5, 6}},
        {"where nothing is mapped", 0x30000, 3, {-1, -1, -1}},
        {"beyond the 32-bit space", WideAdrs{1} << 32, 2, {-1, -1}},
        {"nothing asked", 0x10000, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(read(c.address, c.count), c.expected);
    }
}

TEST_F(DumpTargetTest, FollowsTheModelAsItChanges) {
    EXPECT_TRUE(target.attached());
    model.clearProcessAttached();
    EXPECT_FALSE(target.attached());

    // The picker opens another process: the same target reads it.
    api.addProcess(kOtherPid, "BLEEM!.EXE");
    api.addRegion(kOtherPid, 0x10000, 0x100);
    api.poke(kOtherPid, 0x100FC, {9, 8});
    ASSERT_TRUE(model.attach(kOtherPid));
    EXPECT_TRUE(target.attached());
    EXPECT_EQ(read(0x100FC, 2), (std::vector<int>{9, 8}));

    model.detach();
    EXPECT_EQ(read(0x100FC, 2), (std::vector<int>{-1, -1})) << "no handle: nothing read";
}

TEST_F(DumpTargetTest, ReadRefusesFlagsOfAnotherSize) {
    Bytes data(4);
    // One flag short of the data. The refusal has to come before the backend is touched, hence the
    // read counter of 0.
    Bytes flags(3);
    EXPECT_THROW(target.read(0x10000, data, flags), std::invalid_argument);
    EXPECT_EQ(api.counters.reads, 0);
}

TEST_F(DumpTargetTest, WritesOneByteAndReportsAFailureThroughThePrompter) {
    EXPECT_TRUE(target.writeByte(0x10001, 0x7C));
    // The neighbours on both sides stay 0, so exactly one byte was changed.
    EXPECT_EQ(api.peek(kPid, 0x10000, 3), (Bytes{0, 0x7C, 0}));
    EXPECT_TRUE(prompter.calls.empty());

    struct Case {
        const char* label;
        WideAdrs address;
        bool reportZero;
        const char* message;
    } failures[] = {
        {"a page without access", 0x10110, false, "Address=00010110 Data=A5"},
        {"nothing mapped", 0x30000, false, "Address=00030000 Data=A5"},
        {"the system reports no byte written", 0x10002, true, "Address=00010002 Data=A5"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.label);
        // A fresh recorder for each row, so the count of one message belongs to this write alone.
        prompter = RecordingPrompter{};
        // Assigned in every row, so the simulated zero-byte result does not leak into another
        // case.
        api.writesReportZero = c.reportZero;
        EXPECT_FALSE(target.writeByte(c.address, 0xA5));
        ASSERT_EQ(prompter.calls.size(), 1u);
        // The text is checked at both ends: the fixed sentence first, then the address in eight
        // hex digits and the byte in two, as in 00010110 and A5.
        EXPECT_TRUE(prompter.calls[0].text.startsWith(QStringLiteral("書き込みに失敗しました。")))
            << prompter.calls[0].text.toStdString();
        EXPECT_TRUE(prompter.calls[0].text.endsWith(QString::fromLatin1(c.message)))
            << prompter.calls[0].text.toStdString();
        EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Tobimaru"));
    }
    // The refused writes must also have left the memory as it was.
    EXPECT_EQ(api.peek(kPid, 0x10110, 1), Bytes{0});
    EXPECT_EQ(api.peek(kPid, 0x10002, 1), Bytes{0});
}

TEST_F(DumpTargetTest, RamBaseComesFromTheBaseAddressAsItIsNow) {
    model.setBaseText(QStringLiteral("00010100"));
    EXPECT_EQ(target.ramBase(), WideAdrs{0x10000}) << "the signature lies 0x100 into the RAM";
    // 80000100 less 0x100 is 80000000; the top bit must not turn the wide address into a negative
    // or sign-extended one.
    model.setBaseText(QStringLiteral("80000100"));
    EXPECT_EQ(target.ramBase(), WideAdrs{0x80000000});
    // Text that is no hex number, and below an empty one, yields no base instead of address 0.
    model.setBaseText(QStringLiteral("User Define"));
    EXPECT_EQ(target.ramBase(), std::nullopt);
    model.setBaseText(QString());
    EXPECT_EQ(target.ramBase(), std::nullopt);
}

} // namespace
} // namespace tobimaru::ui::testing
