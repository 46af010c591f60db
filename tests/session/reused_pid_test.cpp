// A process that ends while attached, and another that then starts under the same process id:
// nothing made from the first one's RAM is ever written into the second, whether it carries
// another image name or the same one (an emulator restarted and handed the old id). The code
// writer finds the RAM again first.

#include "locate/ram_base.h"
#include "platform/fake/fake_process_api.h"
#include "process/conversions.h"
#include "process/prompter.h"
#include "process/work_pacer.h"
#include "session/attachment_model.h"
#include "session/startup_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
using Bytes = std::vector<std::uint8_t>;

constexpr platform::ProcessId kPid = 0x4D2;
constexpr std::uint64_t kOldRam = 0x20000000;
constexpr std::uint64_t kNewRam = 0x30000000;

Bytes hexBytes(const QString& text) {
    Bytes bytes;
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

class ReusedPid : public ::testing::TestWithParam<const char*> {
protected:
    /// A fake emulator process with its RAM (signature at RAM + 0x100) at `ram`, and the same
    /// address range mapped as other memory where the other process had its RAM.
    void addEmulator(const std::string& name, std::uint64_t ram) {
        api.addProcess(kPid, name);
        for (std::uint64_t at : {kOldRam, kNewRam})
            api.addRegion(kPid, at, 0x200000);
        api.poke(kPid, ram + 0x100, hexBytes(kSecondRamSignature));
    }
    /// The poke text of `data` at console offset `offset`, from the base as it is now.
    QString text(std::uint32_t offset, const char* data) {
        return HexNoPad(static_cast<std::uint64_t>(*model.ramBase() + offset)) + u'-' +
               QString::fromLatin1(data);
    }

    FakeProcessApi api;
    RecordingPrompter prompter;
    UnpacedWork pacer;
    AttachmentModel model{api};
    int relocations = 0;
};

TEST_P(ReusedPid, NothingMadeFromTheEndedProcessIsWrittenIntoTheNewOne) {
    const std::string newName = GetParam();
    addEmulator("TNKXFS.DAT", kOldRam);
    ASSERT_TRUE(model.attach(kPid));
    model.setEmulator(QStringLiteral("TNKXFS.DAT"), kPid);
    ASSERT_TRUE(runStartupScan(model, prompter, pacer));
    ASSERT_EQ(model.ramBase(), WideAdrs(kOldRam));
    ASSERT_EQ(model.writeCode(text(0x1000, "11")).kind, PokeResult::Written);
    model.appendFastWork(text(0x1002, "22"));
    const QString codeOn = text(0x1004, "33");
    const std::uint64_t epoch = model.baseEpoch();
    const platform::Handle dumpHandle = model.TargetProcess();
    model.setRelocator([&](platform::ProcessId pid) {
        ++relocations;
        return followRestart(model, prompter, pacer, pid);
    });

    api.exitProcess(kPid);
    addEmulator(newName, kNewRam);
    const Bytes untouched(8, 0);

    // The fast update (its list), Code ON and the automatic update (a text made from the old
    // base), and a dump edit through the dump's handle.
    EXPECT_EQ(model.writeFastWorkList(), 0);
    const PokeResult code = model.writeCode(codeOn, epoch);
    EXPECT_EQ(code.kind, PokeResult::NoProcess);
    EXPECT_EQ(code.bytesWritten, 0);
    const std::uint8_t edit = 0x44;
    EXPECT_EQ(api.writeMemory(dumpHandle, kOldRam + 0x1006, &edit, 1), 0u)
        << "the ended process's handle does not reach the new one";
    EXPECT_EQ(api.peek(kPid, kOldRam + 0x1000, 8), untouched)
        << "nothing reached the new process at the old RAM's addresses";
    EXPECT_EQ(api.peek(kPid, kNewRam + 0x1000, 8), untouched);

    if (newName != "TNKXFS.DAT") {
        // Another program took the id: it is not the emulator, nothing is looked for in it.
        EXPECT_EQ(relocations, 0);
        EXPECT_EQ(model.ramBase(), WideAdrs(kOldRam));
        return;
    }
    // The emulator restarted under the old id: its RAM was found again before any write ...
    EXPECT_EQ(relocations, 1);
    EXPECT_EQ(model.ramBase(), WideAdrs(kNewRam));
    EXPECT_EQ(model.basePid(), kPid);
    // ... and codes made from the new base reach the new RAM, the fast list moved with it.
    EXPECT_EQ(model.writeCode(text(0x1004, "33")).kind, PokeResult::Written);
    EXPECT_EQ(model.writeFastWorkList(), 1);
    EXPECT_EQ(api.peek(kPid, kNewRam + 0x1000, 6), (Bytes{0, 0, 0x22, 0, 0x33, 0}));
    EXPECT_EQ(api.peek(kPid, kOldRam + 0x1000, 8), untouched);
}

INSTANTIATE_TEST_SUITE_P(ImageNames, ReusedPid, ::testing::Values("TNKXFS.DAT", "other.exe"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "SameName" : "OtherName");
                         });

// Without a relocator (no window can search), a restart under the old id is still told apart:
// nothing is written until a base is set in the new process.
TEST(ReusedPidWithoutRelocator, WritesNothingUntilTheBaseBelongsToTheNewProcess) {
    FakeProcessApi api;
    api.addProcess(kPid, "TNKXFS.DAT");
    api.addRegion(kPid, kOldRam, 0x200000);
    AttachmentModel model{api};
    ASSERT_TRUE(model.attach(kPid));
    model.setEmulator(QStringLiteral("TNKXFS.DAT"), kPid);
    model.setBaseAddress(kOldRam + 0x100);
    EXPECT_NE(model.baseInstance(), 0u);
    model.detach(); // the dump window closed: no handle is held
    api.exitProcess(kPid);
    api.addProcess(kPid, "TNKXFS.DAT");
    api.addRegion(kPid, kOldRam, 0x200000);
    EXPECT_EQ(model.writeCode(QStringLiteral("20001000-55")).kind, PokeResult::NoProcess);
    EXPECT_EQ(api.peek(kPid, kOldRam + 0x1000, 1), Bytes{0});

    ASSERT_TRUE(model.attach(kPid));
    model.setBaseAddress(kOldRam + 0x100); // found again (here: set) in the new process
    EXPECT_EQ(model.writeCode(QStringLiteral("20001000-55")).kind, PokeResult::Written);
    EXPECT_EQ(api.peek(kPid, kOldRam + 0x1000, 1), Bytes{0x55});
}

} // namespace
} // namespace tobimaru
