// The code engine without a window: what each pass writes, where, through which handle, and what
// it refuses to write (a process the user never chose, an image the base was not found in, a
// process that took an ended one's id, a base that has changed since a text was made).

#include "fake/fake_process_api.h"
#include "locate/ram_base.h"
#include "process/conversions.h"
#include "process/prompter.h"
#include "process/work_pacer.h"
#include "session/attachment_model.h"
#include "session/code_engine.h"
#include "session/startup_scan.h"

#include <QThread>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kRam = 0x20000000;
constexpr std::uint64_t kOtherRam = 0x30000000;
const QString kName = QStringLiteral("TNKXFS.DAT");

Bytes hexBytes(const QString& text) {
    Bytes bytes;
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

class CodeEngineTest : public ::testing::Test {
protected:
    /// A fake emulator with its RAM (signature at RAM + 0x100) at `ram`, and the other of the two
    /// ranges mapped as other memory.
    void addEmulator(platform::ProcessId pid, std::uint64_t ram,
                     const std::string& name = "TNKXFS.DAT") {
        api.addProcess(pid, name);
        mapRams(pid, ram);
    }
    void mapRams(platform::ProcessId pid, std::uint64_t ram) {
        for (std::uint64_t at : {kRam, kOtherRam})
            api.addRegion(pid, at, 0x200000);
        api.poke(pid, ram + 0x100, hexBytes(kSecondRamSignature));
    }
    /// The user chooses `pid` in the picker; the start-up finds its RAM.
    void choose(platform::ProcessId pid) {
        ASSERT_TRUE(model.attach(pid));
        model.setEmulator(kName, pid);
        ASSERT_TRUE(runStartupScan(model, prompter, pacer));
    }
    /// What a window does with a pass's report: a restarted emulator's RAM is searched.
    PassReport actOn(PassReport report) {
        if (report.status == PassStatus::Restarted) {
            engine.setSearching(true);
            followRestart(model, prompter, pacer, report.restartedPid);
            engine.setSearching(false);
        }
        return report;
    }
    Bytes at(platform::ProcessId pid, std::uint64_t address, std::size_t count = 2) {
        return api.peek(pid, address, count);
    }

    FakeProcessApi api;
    RecordingPrompter prompter;
    UnpacedWork pacer;
    AttachmentModel model{api};
    CodeEngine engine{model};
};

TEST_F(CodeEngineTest, APassWritesEachCodeWholeThroughOneHandleAfterOneLookUp) {
    addEmulator(0x10, kRam);
    addEmulator(0x20, kRam);
    choose(0x20);
    engine.append(CodeList::Normal, {"80001000 ABCD", "30001010 00EF", "50000302 0000",
                                     "80001020 1234", "not a code", "90001030 5678"});
    const auto before = api.counters;
    const int handles = api.openHandleCount();
    const PassReport report = engine.codeOn();
    EXPECT_EQ(report.status, PassStatus::Written);
    EXPECT_EQ(report.written, 4);
    EXPECT_EQ(report.lastLine, 5) << "the last single line, converted or not";
    EXPECT_EQ(at(0x20, kRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x20, kRam + 0x1010), (Bytes{0xEF, 0}));
    EXPECT_EQ(at(0x20, kRam + 0x1020, 8), (Bytes{0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0, 0}));
    EXPECT_EQ(at(0x20, kRam + 0x1030), (Bytes{0x78, 0x56}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0})) << "the other process of the name";
    EXPECT_EQ(api.counters.snapshots - before.snapshots, 1) << "one look-up per pass";
    EXPECT_EQ(api.counters.opens - before.opens, 0) << "written through the base's handle";
    EXPECT_EQ(api.counters.writes - before.writes, 1 + 1 + 3 + 1) << "one write per copy";
    EXPECT_EQ(api.openHandleCount(), handles);
}

TEST_F(CodeEngineTest, EachReasonNotToWriteIsItsOwnStatus) {
    engine.appendLine(CodeList::Normal, "80001000 ABCD");
    EXPECT_EQ(engine.codeOn().status, PassStatus::NoStartAddress);
    addEmulator(0x10, kRam);
    choose(0x10);
    model.setEmulatorName(QString());
    EXPECT_EQ(engine.codeOn().status, PassStatus::NoEmulator);
    model.setEmulatorName(kName);
    engine.setSearching(true);
    EXPECT_EQ(engine.codeOn().status, PassStatus::Searching);
    engine.setSearching(false);
    api.exitProcess(0x10);
    EXPECT_EQ(engine.codeOn().status, PassStatus::NotRunning);
    EXPECT_EQ(api.counters.writes, 0);
}

// Codes moved to another process of the emulator's name, which the user never chose, once the
// chosen one ended.
TEST_F(CodeEngineTest, TheChosenEmulatorEndedBesideAnOlderOneWritesNothingUntilANewOneStarts) {
    addEmulator(0x10, kRam);
    addEmulator(0x20, kRam);
    choose(0x20);
    engine.appendLine(CodeList::Automatic, "80001000 ABCD");
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    api.exitProcess(0x20);
    EXPECT_EQ(actOn(engine.automaticPass()).status, PassStatus::OnlyOlder);
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0}));

    addEmulator(0x30, kOtherRam); // the user starts the emulator again
    const PassReport restart = actOn(engine.automaticPass());
    EXPECT_EQ(restart.status, PassStatus::Restarted);
    EXPECT_EQ(restart.restartedPid, 0x30u);
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    EXPECT_EQ(at(0x30, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x30, kRam + 0x1000), (Bytes{0, 0}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0}));
}

// An emulator that restarted in place (exec: same id, same start time, a new image) was written
// at the old base in the new image.
TEST_F(CodeEngineTest, AnEmulatorRestartedInPlaceIsSearchedAgainBeforeAnyWrite) {
    addEmulator(0x10, kRam);
    choose(0x10);
    engine.appendLine(CodeList::Automatic, "80001000 ABCD");
    engine.buildFastWork();
    ASSERT_EQ(engine.automaticPass().status, PassStatus::Written);

    api.execProcess(0x10);
    mapRams(0x10, kOtherRam); // a writable block where the old RAM was
    const PassReport restart = actOn(engine.fastPass());
    EXPECT_EQ(restart.status, PassStatus::Restarted);
    EXPECT_EQ(restart.restartedPid, 0x10u);
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0})) << "nothing at the old base";
    EXPECT_EQ(model.ramBase(), WideAdrs(kOtherRam));

    EXPECT_EQ(engine.fastPass().status, PassStatus::Written);
    EXPECT_EQ(engine.fastWorkList(), QStringList{"30001000-CDAB"}) << "moved with the RAM";
    api.poke(0x10, kOtherRam + 0x1000, {0, 0});
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    EXPECT_EQ(at(0x10, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0}));
}

class ReusedId : public CodeEngineTest, public ::testing::WithParamInterface<const char*> {};

// A process that took an ended emulator's id (another program, or the emulator restarted) was
// written with addresses made from the ended one's RAM.
TEST_P(ReusedId, AProcessThatTookTheIdIsNeverWrittenWithTheOldBase) {
    const std::string name = GetParam();
    constexpr platform::ProcessId kPid = 0x4D2;
    addEmulator(kPid, kRam);
    choose(kPid);
    engine.appendLine(CodeList::Automatic, "80001000 ABCD");
    model.detach(); // the dump window closed: the base's handle is the only one left
    const int handles = api.openHandleCount();

    api.exitProcess(kPid);
    addEmulator(kPid, kOtherRam, name);
    const PassReport report = engine.automaticPass();
    EXPECT_EQ(report.status, name == "TNKXFS.DAT" ? PassStatus::Restarted : PassStatus::NotRunning);
    EXPECT_EQ(api.openHandleCount(), handles) << "a refused write leaves no handle open";
    EXPECT_EQ(at(kPid, kRam + 0x1000), (Bytes{0, 0}));
    EXPECT_EQ(at(kPid, kOtherRam + 0x1000), (Bytes{0, 0}));
    if (name != "TNKXFS.DAT")
        return; // another program: nothing is looked for in it, nothing written
    actOn(report);
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    EXPECT_EQ(at(kPid, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(kPid, kRam + 0x1000), (Bytes{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(ImageNames, ReusedId, ::testing::Values("TNKXFS.DAT", "other.exe"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "SameName" : "OtherName");
                         });

// After the known-value search moved the base, the fast update kept writing at the old place;
// texts made before the user typed another base must be written nowhere.
TEST_F(CodeEngineTest, EverythingMadeFromTheBaseFollowsEachChangeOfIt) {
    addEmulator(0x10, kRam);
    choose(0x10);
    engine.append(CodeList::Automatic, {"80001000 ABCD", "50000202 0000", "80001010 1111"});
    engine.buildFastWork();
    EXPECT_EQ(engine.fastWorkList(), QStringList{"20001000-CDAB"}) << "repeat pairs skipped";
    QStringList mirrored;
    QObject::connect(&engine, &CodeEngine::fastWorkChanged,
                     [&](const QStringList& texts) { mirrored = texts; });

    // The known-value search finds the RAM elsewhere in the same process.
    model.setBaseLocation(RamBaseLocation{kOtherRam + 0x100, {}, RamFinding::KnownValue, {}, {}},
                          model.baseTarget());
    EXPECT_EQ(mirrored, QStringList{"30001000-CDAB"}) << "the mirror follows at once";
    EXPECT_EQ(engine.fastPass().status, PassStatus::Written);
    EXPECT_EQ(engine.automaticPass().written, 1);
    EXPECT_EQ(at(0x10, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0}));

    // The user types the old base back: the next passes write there, and only there.
    api.poke(0x10, kOtherRam + 0x1000, {0, 0});
    model.setBaseText(QStringLiteral("20000100"));
    EXPECT_EQ(engine.fastPass().status, PassStatus::Written);
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x10, kOtherRam + 0x1000), (Bytes{0, 0}));

    // A typed base where the emulator maps nothing is refused, not written.
    model.setBaseText(QStringLiteral("40000100"));
    EXPECT_EQ(engine.fastPass().status, PassStatus::BaseUnreadable);
}

// With the game paused during the start-up no copy changed, and the lowest writable copy (a frozen
// one) silently took the codes.
TEST_F(CodeEngineTest, CopiesThatDidNotChangeWaitForTheGameBeforeAnyWrite) {
    api.addProcess(0x10, "TNKXFS.DAT");
    api.setUserSpaceEnd(0x10, std::uint64_t{1} << 47);
    mapRams(0x10, kRam);                                              // a frozen copy, lower
    api.poke(0x10, kOtherRam + 0x100, hexBytes(kSecondRamSignature)); // the live one
    choose(0x10);
    ASSERT_EQ(model.ramBase(), WideAdrs(kRam)) << "the lowest shown meanwhile";
    engine.appendLine(CodeList::Automatic, "80001000 ABCD");
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Undecided);
    EXPECT_EQ(engine.codeOn().status, PassStatus::Undecided);
    QThread::msleep(60);
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Undecided) << "still nothing changed";
    EXPECT_EQ(api.counters.writes, 0);

    api.poke(0x10, kOtherRam + 0x2000, {0x01}); // the game runs again
    QThread::msleep(60);
    const PassReport report = engine.automaticPass();
    EXPECT_EQ(report.status, PassStatus::Written);
    EXPECT_EQ(model.ramBase(), WideAdrs(kOtherRam));
    EXPECT_EQ(at(0x10, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0})) << "the frozen copy is left alone";
}

TEST_F(CodeEngineTest, ListsChangeOnlyAsTold) {
    QList<std::vector<int>> removed;
    QObject::connect(&engine, &CodeEngine::linesRemoved,
                     [&](CodeList, const std::vector<int>& rows) { removed << rows; });
    engine.append(CodeList::Normal, {"L0", "L1", "L2", "L3", "L4"});
    engine.appendLine(CodeList::Automatic, "A0");
    engine.move(CodeList::Normal, {2, 0, 9});
    EXPECT_EQ(engine.lines(CodeList::Normal), (QStringList{"L1", "L3", "L4"}));
    EXPECT_EQ(engine.lines(CodeList::Automatic), (QStringList{"A0", "L0", "L2"}));
    EXPECT_EQ(removed, (QList<std::vector<int>>{{0, 2}}));
    engine.setLine(CodeList::Automatic, 0, "A1");
    engine.setLine(CodeList::Automatic, 7, "beyond");
    EXPECT_EQ(engine.lines(CodeList::Automatic), (QStringList{"A1", "L0", "L2"}));
    engine.appendFastWork(QStringLiteral("20000010-CDAB"));
    engine.clearLists();
    EXPECT_TRUE(engine.lines(CodeList::Normal).isEmpty());
    EXPECT_TRUE(engine.lines(CodeList::Automatic).isEmpty());
    EXPECT_EQ(engine.fastWorkList(), QStringList{"20000010-CDAB"}) << "not the fast work list";
}

} // namespace
} // namespace tobimaru
