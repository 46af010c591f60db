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

#include <functional>
#include <string>
#include <vector>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
using Bytes = std::vector<std::uint8_t>;

// Both ranges are mapped in the fake emulators, so a write made with a stale base succeeds and
// shows up as changed bytes instead of failing unseen. A code for console address 0x1000 lands at
// 0x20001000 here and at 0x30001000 in the other range.
constexpr std::uint64_t kRam = 0x20000000;
constexpr std::uint64_t kOtherRam = 0x30000000;
const QString kName = QStringLiteral("TNKXFS.DAT");

// Turns "34 12" into {0x34, 0x12}. Runs of spaces count as one, and a part that is not hexadecimal
// becomes 0 without an error, so a mistyped text gives wrong bytes rather than a failed test.
Bytes hexBytes(const QString& text) {
    Bytes bytes;
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

// Most tests go through the same steps: add an emulator, choose it so that its RAM is found, fill
// a list, run a pass and look at the bytes. A pass run before choose has no base and reports
// NoStartAddress.
class CodeEngineTest : public ::testing::Test {
protected:
    /// A fake emulator with its RAM (signature at RAM + 0x100) at `ram`, and the other of the two
    /// ranges mapped as other memory.
    void addEmulator(platform::ProcessId pid, std::uint64_t ram,
                     const std::string& name = "TNKXFS.DAT") {
        api.addProcess(pid, name);
        mapRams(pid, ram);
    }
    // Separate from addEmulator because an emulator that restarts in place needs its memory mapped
    // again under an id that already exists.
    void mapRams(platform::ProcessId pid, std::uint64_t ram) {
        for (std::uint64_t at : {kRam, kOtherRam})
            api.addRegion(pid, at, 0x200000);
        // The signature goes into one range only, which is how the search tells the RAM from the
        // other block. It sits 0x100 above the start because that is where the base address
        // points.
        api.poke(pid, ram + 0x100, hexBytes(kSecondRamSignature));
    }
    /// The user chooses `pid` in the picker; the start-up finds its RAM.
    void choose(platform::ProcessId pid) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test runs on
        // with the failure recorded.
        ASSERT_TRUE(model.attach(pid));
        model.setEmulator(kName, pid);
        ASSERT_TRUE(runStartupScan(model, prompter, pacer));
    }
    /// What a window does with a pass's report: a restarted emulator's RAM is searched.
    PassReport actOn(PassReport report) {
        // The search is bracketed by setSearching because passes are refused while it is set. The
        // report comes back unchanged, so a test still sees Restarted after the search and needs
        // another pass to see codes written.
        if (report.status == PassStatus::Restarted) {
            engine.setSearching(true);
            followRestart(model, prompter, pacer, report.restartedPid);
            engine.setSearching(false);
        }
        return report;
    }
    // The default of two bytes fits a 16-bit write, the commonest check here.
    Bytes at(platform::ProcessId pid, std::uint64_t address, std::size_t count = 2) {
        return api.peek(pid, address, count);
    }

    FakeProcessApi api;
    RecordingPrompter prompter;
    UnpacedWork pacer;
    AttachmentModel model{api};
    // The members are in order of dependence: the engine refers to the model and the model to the
    // api. They are destroyed in reverse, so none outlives what it refers to.
    CodeEngine engine{model};
};

TEST_F(CodeEngineTest, APassWritesEachCodeWholeThroughOneHandleAfterOneLookUp) {
    addEmulator(0x10, kRam);
    addEmulator(0x20, kRam);
    choose(0x20);
    // The 50 line and the line after it form one code: 3 copies, 2 bytes apart, value step 0, so
    // 1234 lands at 0x1020, 0x1022 and 0x1024. With the line that is not a code passed over, six
    // lines give four codes written.
    engine.append(CodeList::Normal, {"80001000 ABCD", "30001010 00EF", "50000302 0000",
                                     "80001020 1234", "not a code", "90001030 5678"});
    // Choosing the emulator has already used look-ups and handles, so the pass is measured by the
    // difference from these counts.
    const auto before = api.counters;
    const int handles = api.openHandleCount();
    const PassReport report = engine.codeOn();
    EXPECT_EQ(report.status, PassStatus::Written);
    EXPECT_EQ(report.written, 4);
    EXPECT_EQ(report.lastLine, 5) << "the last single line, converted or not";
    // Values are stored low byte first, so ABCD is read back as CD AB.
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
    // No emulator has been chosen yet, so there is no base to write from. Each later step puts the
    // previous obstacle right before it sets the next, so that one reason at a time is left to
    // report.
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
    // The fixture's pokes are not counted as writes, so zero here covers all four refused passes.
    EXPECT_EQ(api.counters.writes, 0);
}

// Codes moved to another process of the emulator's name, which the user never chose, once the
// chosen one ended.
TEST_F(CodeEngineTest, TheChosenEmulatorEndedBesideAnOlderOneWritesNothingUntilANewOneStarts) {
    // The order matters: 0x10 is added first and is therefore the older process when 0x20, the
    // chosen one, ends.
    addEmulator(0x10, kRam);
    addEmulator(0x20, kRam);
    choose(0x20);
    engine.appendLine(CodeList::Automatic, "80001000 ABCD");
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    api.exitProcess(0x20);
    // OnlyOlder starts no search in actOn, so the base stays with the ended process.
    EXPECT_EQ(actOn(engine.automaticPass()).status, PassStatus::OnlyOlder);
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0}));

    // The new process has its RAM in the other range, so a pass still using the old base would
    // leave its bytes at kRam + 0x1000, which is checked below.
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
    // The fast work list is made from the automatic list and holds finished addresses, here
    // 20001000. It would point into the old RAM after the restart if it were not made again.
    engine.buildFastWork();
    ASSERT_EQ(engine.automaticPass().status, PassStatus::Written);

    // The id stays the same, so comparing ids alone would not reveal the restart.
    api.execProcess(0x10);
    mapRams(0x10, kOtherRam); // a writable block where the old RAM was
    const PassReport restart = actOn(engine.fastPass());
    EXPECT_EQ(restart.status, PassStatus::Restarted);
    EXPECT_EQ(restart.restartedPid, 0x10u);
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0})) << "nothing at the old base";
    EXPECT_EQ(model.ramBase(), WideAdrs(kOtherRam));

    EXPECT_EQ(engine.fastPass().status, PassStatus::Written);
    EXPECT_EQ(engine.fastWorkList(), QStringList{"30001000-CDAB"}) << "moved with the RAM";
    // Wipes what the fast pass wrote, so that the bytes found next can come only from the
    // automatic pass.
    api.poke(0x10, kOtherRam + 0x1000, {0, 0});
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    EXPECT_EQ(at(0x10, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0}));
}

// The parameter is the image name of the process that takes over the id.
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
    // Counted after the detach, so the figure holds just what the base keeps open, and a handle
    // left behind by the refused pass would raise it.
    const int handles = api.openHandleCount();

    // The newcomer also has memory mapped at kRam, so a write with the old base would go through
    // and be seen.
    api.exitProcess(kPid);
    addEmulator(kPid, kOtherRam, name);
    const PassReport report = engine.automaticPass();
    EXPECT_EQ(report.status, name == "TNKXFS.DAT" ? PassStatus::Restarted : PassStatus::NotRunning);
    EXPECT_EQ(api.openHandleCount(), handles) << "a refused write leaves no handle open";
    EXPECT_EQ(at(kPid, kRam + 0x1000), (Bytes{0, 0}));
    EXPECT_EQ(at(kPid, kOtherRam + 0x1000), (Bytes{0, 0}));
    // With the emulator's own name the test goes on: the search finds the new RAM and the next
    // pass writes there.
    if (name != "TNKXFS.DAT")
        return; // another program: nothing is looked for in it, nothing written
    actOn(report);
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    EXPECT_EQ(at(kPid, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(kPid, kRam + 0x1000), (Bytes{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(ImageNames, ReusedId, ::testing::Values("TNKXFS.DAT", "other.exe"),
                         [](const auto& info) {
                             // The test names are spelled out because a parameterized test's name
                             // may hold only letters, digits and underscores, and the image names
                             // contain a dot.
                             return std::string(info.index == 0 ? "SameName" : "OtherName");
                         });

// After the known-value search moved the base, the fast update kept writing at the old place;
// texts made before the user typed another base must be written nowhere.
TEST_F(CodeEngineTest, EverythingMadeFromTheBaseFollowsEachChangeOfIt) {
    addEmulator(0x10, kRam);
    choose(0x10);
    // The automatic and fast updates pass over the 50 line and its partner, so this list gives one
    // fast text and one code written per pass.
    engine.append(CodeList::Automatic, {"80001000 ABCD", "50000202 0000", "80001010 1111"});
    engine.buildFastWork();
    EXPECT_EQ(engine.fastWorkList(), QStringList{"20001000-CDAB"}) << "repeat pairs skipped";
    // Keeps the last list signalled. It starts empty, so a change of base that signalled nothing
    // would fail the check on it.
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
    // The typed text is the base, not the start of the RAM: 20000100 puts the RAM back at
    // 0x20000000.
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
    // The 1 is made 64 bits wide before the shift, because shifting a 32-bit int by 47 places is
    // undefined.
    api.setUserSpaceEnd(0x10, std::uint64_t{1} << 47);
    mapRams(0x10, kRam);                                              // a frozen copy, lower
    // Both ranges now carry the signature, so the signature alone cannot settle which copy the
    // game uses.
    api.poke(0x10, kOtherRam + 0x100, hexBytes(kSecondRamSignature)); // the live one
    choose(0x10);
    ASSERT_EQ(model.ramBase(), WideAdrs(kRam)) << "the lowest shown meanwhile";
    engine.appendLine(CodeList::Automatic, "80001000 ABCD");
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Undecided);
    EXPECT_EQ(engine.codeOn().status, PassStatus::Undecided);
    // Real time passes while neither copy changes, and waiting alone must not settle the choice.
    QThread::msleep(60);
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Undecided) << "still nothing changed";
    EXPECT_EQ(api.counters.writes, 0);

    // One changed byte is enough to mark this copy as the live one. It lies at 0x2000, away from
    // the 0x1000 that the code writes, so the two cannot be confused.
    api.poke(0x10, kOtherRam + 0x2000, {0x01}); // the game runs again
    QThread::msleep(60);
    // A single pass does all of it: it sees the change, moves the base to the live copy and writes
    // there.
    const PassReport report = engine.automaticPass();
    EXPECT_EQ(report.status, PassStatus::Written);
    EXPECT_EQ(model.ramBase(), WideAdrs(kOtherRam));
    EXPECT_EQ(at(0x10, kOtherRam + 0x1000), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0, 0})) << "the frozen copy is left alone";
}

// ---- Code types ---------------------------------------------------------------------------

struct TypeCase {
    const char* label;
    // Bytes not listed are 0, because the test clears 16 bytes before it puts these in.
    Bytes before; ///< console 0x1000 onwards before the pass
    QStringList lines;
    // As many bytes are compared as are listed, so a closing 0 is a check too: it shows that the
    // write stopped there. The slide 50000304 0001 before 80001000 0010 makes 3 copies, 4 bytes
    // apart, each 1 higher: 0x10 at 0x1000, 0x11 at 0x1004 and 0x12 at 0x1008, with zeros between.
    Bytes after; ///< console 0x1000 onwards after one Code ON
};

// Must stay above the table: both are built at start-up in the order they are defined, and rows of
// the table copy it.
const Bytes kEmpty(8, 0);

// Each code type as Code ON applies it; conditions read the bytes the case puts at 0x1000.
const TypeCase kTypeCases[] = {
    {"16-bit write", {}, {"80001000 ABCD"}, {0xCD, 0xAB, 0}},
    {"8-bit write leaves the next byte", {0x11, 0x22}, {"30001000 00EF"}, {0xEF, 0x22}},
    {"32-bit write", {}, {"90001000 12345678"}, {0x78, 0x56, 0x34, 0x12, 0}},
    {"13-character 90 line writes 16 bits", {0, 0, 0x99}, {"90001000 5678"}, {0x78, 0x56, 0x99}},
    {"a type of no meaning writes 16 bits", {}, {"70001000 ABCD"}, {0xCD, 0xAB}},
    {"D0 holds", {0x34, 0x12}, {"D0001000 1234", "80001002 ABCD"}, {0x34, 0x12, 0xCD, 0xAB}},
    {"D0 fails", {0x35, 0x12}, {"D0001000 1234", "80001002 ABCD"}, {0x35, 0x12, 0, 0}},
    {"D0 is not a write", {0x35, 0x12}, {"D0001000 1234"}, {0x35, 0x12}},
    {"D1 holds", {0x35, 0x12}, {"D1001000 1234", "80001002 ABCD"}, {0x35, 0x12, 0xCD, 0xAB}},
    {"D1 fails", {0x34, 0x12}, {"D1001000 1234", "80001002 ABCD"}, {0x34, 0x12, 0, 0}},
    {"D2 holds", {0x33, 0x12}, {"D2001000 1234", "80001002 ABCD"}, {0x33, 0x12, 0xCD, 0xAB}},
    {"D2 fails on equal", {0x34, 0x12}, {"D2001000 1234", "80001002 ABCD"}, {0x34, 0x12, 0, 0}},
    {"D2 compares 16 bits", {0x00, 0x13}, {"D2001000 12FF", "80001002 ABCD"}, {0, 0x13, 0, 0}},
    {"D3 holds", {0x35, 0x12}, {"D3001000 1234", "80001002 ABCD"}, {0x35, 0x12, 0xCD, 0xAB}},
    {"D3 fails on equal", {0x34, 0x12}, {"D3001000 1234", "80001002 ABCD"}, {0x34, 0x12, 0, 0}},
    {"E0 reads one byte",
     {0x34, 0x99},
     {"E0001000 0034", "80001002 ABCD"},
     {0x34, 0x99, 0xCD, 0xAB}},
    {"E1 fails", {0x34, 0x99}, {"E1001000 0034", "80001002 ABCD"}, {0x34, 0x99, 0, 0}},
    {"E2 holds", {0x33, 0x99}, {"E2001000 0034", "80001002 ABCD"}, {0x33, 0x99, 0xCD, 0xAB}},
    {"E3 fails", {0x34, 0x99}, {"E3001000 0034", "80001002 ABCD"}, {0x34, 0x99, 0, 0}},
    {"a chain that holds",
     {0x34, 0x12, 0x56},
     {"D0001000 1234", "E0001002 0056", "80001004 ABCD"},
     {0x34, 0x12, 0x56, 0, 0xCD, 0xAB}},
    {"a chain with its second condition false",
     {0x34, 0x12, 0x57},
     {"D0001000 1234", "E0001002 0056", "80001004 ABCD"},
     {0x34, 0x12, 0x57, 0, 0, 0}},
    {"a chain with its first condition false",
     {0x35, 0x12, 0x56},
     {"D0001000 1234", "E0001002 0056", "80001004 ABCD"},
     {0x35, 0x12, 0x56, 0, 0, 0}},
    {"a condition guards only the next code",
     {0x35, 0x12},
     {"D0001000 1234", "80001004 ABCD", "80001006 1111"},
     {0x35, 0x12, 0, 0, 0, 0, 0x11, 0x11}},
    {"a condition guards a whole slide",
     {0x35, 0x12},
     {"D0001000 1234", "50000202 0000", "80001004 ABCD", "80001008 1111"},
     {0x35, 0x12, 0, 0, 0, 0, 0, 0, 0x11, 0x11}},
    {"a condition guards a separator",
     {0x35},
     {"D0001000 1234", "00000000 0000", "80001002 ABCD"},
     {0x35, 0, 0xCD, 0xAB}},
    {"a condition last in the list",
     {},
     {"80001004 ABCD", "D0001000 1234"},
     {0, 0, 0, 0, 0xCD, 0xAB}},
    {"16-bit add wraps", {0xFF, 0xFF, 0x77}, {"10001000 0002"}, {0x01, 0x00, 0x77}},
    {"16-bit subtract wraps", {0x01, 0x00, 0x77}, {"11001000 0002"}, {0xFF, 0xFF, 0x77}},
    {"8-bit add wraps in its byte", {0xFF, 0x77}, {"20001000 0002"}, {0x01, 0x77}},
    {"8-bit subtract wraps in its byte", {0x01, 0x77}, {"21001000 0002"}, {0xFF, 0x77}},
    {"16-bit add", {0x34, 0x12}, {"10001000 0101"}, {0x35, 0x13}},
    {"a slide without a value step is the repeat",
     {},
     {"50000302 0000", "80001000 1234"},
     {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0}},
    {"a slide with a value step",
     {},
     {"50000304 0001", "80001000 0010"},
     {0x10, 0, 0, 0, 0x11, 0, 0, 0, 0x12, 0, 0}},
    {"a slide with an 8-bit partner wraps in its byte",
     {0x99, 0x99, 0x99, 0x99, 0x99, 0x99},
     {"50000302 0005", "30001000 00FE"},
     {0xFE, 0x99, 0x03, 0x99, 0x08, 0x99}},
    {"a slide of 32-bit values",
     {},
     {"50000204 0001", "90001000 00000010"},
     {0x10, 0, 0, 0, 0x11, 0, 0, 0, 0}},
    {"a copy", {1, 2, 3, 4}, {"C2001000 0003", "80001004 0000"}, {1, 2, 3, 4, 1, 2, 3, 0}},
    {"a block that holds",
     {0x34, 0x12},
     {"C0001000 1234", "80001002 ABCD", "80001004 2222", "00000000 FFFF", "80001006 1111"},
     {0x34, 0x12, 0xCD, 0xAB, 0x22, 0x22, 0x11, 0x11}},
    {"a block that fails ends at its end line",
     {0x35, 0x12},
     {"C0001000 1234", "80001002 ABCD", "80001004 2222", "00000000 FFFF", "80001006 1111"},
     {0x35, 0x12, 0, 0, 0, 0, 0x11, 0x11}},
    {"a block that fails runs to the end of the list",
     {0x35, 0x12},
     {"C0001000 1234", "80001002 ABCD", "80001006 1111"},
     {0x35, 0x12, 0, 0, 0, 0, 0, 0}},
    {"a separator writes nothing", {}, {"00000000 0000", "80001002 ABCD"}, {0, 0, 0xCD, 0xAB}},
    {"a delay of 0000 holds nothing back", {}, {"C1000000 0000", "80001000 ABCD"}, {0xCD, 0xAB}},
    {"a scratch-pad line writes nothing", {}, {"1F001000 1234"}, kEmpty},
    {"an A5 line writes nothing", {}, {"A5001000 1234"}, kEmpty},
    {"a button condition guards as a condition that fails",
     {},
     {"D4001000 FFFF", "80001002 ABCD", "80001004 1111"},
     {0, 0, 0, 0, 0x11, 0x11}},
    {"D7 likewise", {}, {"D7001000 0000", "80001002 ABCD"}, kEmpty},
};

TEST_F(CodeEngineTest, EachCodeTypeWritesWhatItMeans) {
    addEmulator(0x10, kRam);
    choose(0x10);
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.label);
        // Cleared before the row's own bytes go in, so that nothing from the previous row is left.
        // The 16 bytes cover the longest result listed.
        api.poke(0x10, kRam + 0x1000, Bytes(16, 0));
        api.poke(0x10, kRam + 0x1000, c.before);
        api.poke(0x10, kRam, Bytes(4, 0));
        engine.clearLists();
        engine.append(CodeList::Normal, c.lines);
        // Written means that the pass ran, not that memory changed: the rows whose lines write
        // nothing report it as well.
        EXPECT_EQ(engine.codeOn().status, PassStatus::Written);
        EXPECT_EQ(at(0x10, kRam + 0x1000, c.after.size()), c.after);
        EXPECT_EQ(at(0x10, kRam, 4), Bytes(4, 0)) << "nothing at console address 0";
    }
}

// The window names the refused line after each pass; a fast work list emptied names none.
TEST_F(CodeEngineTest, EachPassNamesTheFirstLineItsListCannotApply) {
    addEmulator(0x10, kRam);
    choose(0x10);
    // The refused line is neither the first nor the last, so a report that named a fixed end of
    // the list would fail.
    const QStringList lines{"80001000 ABCD", "1F001000 1234", "D4001000 0000", "80001002 1111"};
    engine.append(CodeList::Normal, lines);
    engine.append(CodeList::Automatic, lines);
    engine.buildFastWork();
    // Pointers to members let the same checks run on all three passes. The fast pass works from
    // converted texts, yet it must name the row and text of the list they were built from.
    for (PassReport (CodeEngine::*pass)() :
         {&CodeEngine::codeOn, &CodeEngine::automaticPass, &CodeEngine::fastPass}) {
        const PassReport report = (engine.*pass)();
        EXPECT_EQ(report.status, PassStatus::Written);
        // An ASSERT, because the lines below read through the optional and must not run when it is
        // empty.
        ASSERT_TRUE(report.refused);
        EXPECT_EQ(report.refused->index, 1);
        EXPECT_EQ(report.refused->line, lines[1]);
    }
    engine.clearFastWork();
    EXPECT_FALSE(engine.fastPass().refused);
    engine.clearLists();
    engine.appendLine(CodeList::Normal, "80001000 ABCD");
    EXPECT_FALSE(engine.codeOn().refused);
}

TEST_F(CodeEngineTest, AConditionIsReadWhenThePassReachesIt) {
    addEmulator(0x10, kRam);
    choose(0x10);
    // The first code makes the condition hold: read before the pass it would fail.
    engine.append(CodeList::Automatic, {"80001000 1234", "D0001000 1234", "80001002 ABCD"});
    const auto before = api.counters;
    const PassReport report = engine.automaticPass();
    // Conditions are not counted as written, while lastLine is a row index that does count them:
    // three lines give 2 for both.
    EXPECT_EQ(report.written, 2);
    EXPECT_EQ(report.lastLine, 2);
    EXPECT_EQ(at(0x10, kRam + 0x1002), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(api.counters.writes - before.writes, 2) << "the condition writes nothing";
}

TEST_F(CodeEngineTest, TheAutomaticAndFastPassesApplyConditionsEachPass) {
    addEmulator(0x10, kRam);
    choose(0x10);
    // The condition covers the write at 0x1002 but not the add at 0x1004, so each pass adds 1
    // whether or not the condition holds.
    engine.append(CodeList::Automatic, {"D0001000 1234", "80001002 ABCD", "10001004 0001"});
    engine.buildFastWork();
    // A write shows its bytes in memory order, so ABCD appears as CDAB, while the condition and
    // the add show plain values.
    EXPECT_EQ(engine.fastWorkList(),
              (QStringList{"if 20001000=1234", "20001002-CDAB", "20001004+=0001"}));
    for (PassReport (CodeEngine::*pass)() : {&CodeEngine::automaticPass, &CodeEngine::fastPass}) {
        SCOPED_TRACE(pass == &CodeEngine::fastPass ? "fast" : "automatic");
        // Also sets the add's counter at 0x1004 back to 0, so both kinds of pass start alike.
        api.poke(0x10, kRam + 0x1000, Bytes(6, 0));
        EXPECT_EQ((engine.*pass)().written, 1);
        EXPECT_EQ(at(0x10, kRam + 0x1002, 4), (Bytes{0, 0, 1, 0})) << "condition false";
        api.poke(0x10, kRam + 0x1000, {0x34, 0x12});
        EXPECT_EQ((engine.*pass)().written, 2);
        // The 2 is the second add: the pass with the false condition had already made it 1.
        EXPECT_EQ(at(0x10, kRam + 0x1002, 4), (Bytes{0xCD, 0xAB, 2, 0})) << "condition true";
    }
}

TEST_F(CodeEngineTest, RepeatPairsPassedOverByTheAutomaticUpdateStillTakeTheirCondition) {
    addEmulator(0x10, kRam);
    choose(0x10);
    // The false condition is used up by the repeat pair, although the pair is passed over anyway.
    // If it were carried on to 80001008, nothing would be written and the count would be 0.
    engine.append(CodeList::Automatic,
                  {"D0001000 1234", "50000202 0000", "80001004 ABCD", "80001008 1111"});
    EXPECT_EQ(engine.automaticPass().written, 1);
    EXPECT_EQ(at(0x10, kRam + 0x1004, 6), (Bytes{0, 0, 0, 0, 0x11, 0x11}));
}

// C1 delays count from the first pass of their list, 5 ms a unit.
TEST_F(CodeEngineTest, DelaysHoldTheCodesAfterThemBackFromTheListsFirstPass) {
    addEmulator(0x10, kRam);
    choose(0x10);
    std::int64_t now = 1000;
    // The clock reads now by reference, so setting the variable moves the engine's time without
    // any real waiting.
    engine.setClock([&] { return now; });
    // 0x64 is 100 units of 5 ms. With the first pass at 1000 the delay ends at 1500: the pass at
    // 1499 is still held back and the one at 1500 is not.
    const QStringList lines{"80001000 1111", "C1000000 0064", "80001002 2222"}; // 500 ms
    engine.append(CodeList::Automatic, lines);
    const auto later = [&] { return at(0x10, kRam + 0x1002); };

    EXPECT_EQ(engine.automaticPass().written, 1);
    EXPECT_EQ(at(0x10, kRam + 0x1000), (Bytes{0x11, 0x11})) << "codes before the delay";
    now = 1499;
    engine.automaticPass();
    EXPECT_EQ(later(), (Bytes{0, 0}));
    now = 1500;
    EXPECT_EQ(engine.automaticPass().written, 2);
    EXPECT_EQ(later(), (Bytes{0x22, 0x22}));

    // The events that must start the delay over, each with the action that causes it.
    struct Restart {
        const char* label;
        std::function<void()> act;
    };
    const Restart restarts[] = {
        {"the list changed", [&] { engine.appendLine(CodeList::Automatic, "00000000 0000"); }},
        {"the update switched on", [&] { engine.restartAutomaticDelays(); }},
        {"the fast update built", [&] { engine.buildFastWork(); }},
    };
    for (const Restart& restart : restarts) {
        SCOPED_TRACE(restart.label);
        api.poke(0x10, kRam + 0x1002, {0, 0});
        restart.act();
        // Twice the delay, so a start time kept from before would let the second code through at
        // once. The next pass becomes the new first one: in the first round it runs at 2500 and
        // the code is released at 3000.
        now += 1000;
        // The rebuilt fast list has to be seen through its own pass; the other two restarts
        // concern the automatic one.
        const bool fast = std::string(restart.label) == "the fast update built";
        fast ? engine.fastPass() : engine.automaticPass();
        EXPECT_EQ(later(), (Bytes{0, 0})) << "the delay starts again";
        now += 500;
        fast ? engine.fastPass() : engine.automaticPass();
        EXPECT_EQ(later(), (Bytes{0x22, 0x22}));
    }

    // Code ON is applied when the user asks: its delays hold nothing back.
    api.poke(0x10, kRam + 0x1002, {0, 0});
    engine.append(CodeList::Normal, lines);
    // Both codes are written in a single pass, with no move of the clock.
    EXPECT_EQ(engine.codeOn().written, 2);
    EXPECT_EQ(later(), (Bytes{0x22, 0x22}));
}

TEST_F(CodeEngineTest, AFastWorkListWithCodeTypesMovesWithTheRam) {
    addEmulator(0x10, kRam);
    choose(0x10);
    // A block around a copy of 2 bytes from 0x1000 to 0x1004. The copy holds two addresses, and
    // both must move with the RAM.
    engine.append(CodeList::Automatic,
                  {"C0001000 1234", "C2001000 0002", "80001004 0000", "00000000 FFFF"});
    engine.buildFastWork();
    model.setBaseLocation(RamBaseLocation{kOtherRam + 0x100, {}, RamFinding::KnownValue, {}, {}},
                          model.baseTarget());
    EXPECT_EQ(engine.fastWorkList(),
              (QStringList{"if 30001000=1234 {", "copy 30001000>30001004:2", "}"}));
    // Only the new RAM satisfies the condition. If it were still read at the old place it would
    // find zeros and the copy would not run.
    api.poke(0x10, kOtherRam + 0x1000, {0x34, 0x12});
    // The copy counts as one; the lines that open and close the block do not count.
    EXPECT_EQ(engine.fastPass().written, 1);
    EXPECT_EQ(at(0x10, kOtherRam + 0x1004), (Bytes{0x34, 0x12}));
    EXPECT_EQ(at(0x10, kRam + 0x1004), (Bytes{0, 0}));
}

TEST_F(CodeEngineTest, ListsChangeOnlyAsTold) {
    QList<std::vector<int>> removed;
    QObject::connect(&engine, &CodeEngine::linesRemoved,
                     [&](CodeList, const std::vector<int>& rows) { removed << rows; });
    // The lists keep any text, code or not, so plain labels make the order easy to follow.
    engine.append(CodeList::Normal, {"L0", "L1", "L2", "L3", "L4"});
    engine.appendLine(CodeList::Automatic, "A0");
    // Rows may come in any order, and row 9 does not exist. The lines are moved in list order, L0
    // before L2, and one signal names the rows that were really removed: 0 and 2.
    engine.move(CodeList::Normal, {2, 0, 9});
    EXPECT_EQ(engine.lines(CodeList::Normal), (QStringList{"L1", "L3", "L4"}));
    EXPECT_EQ(engine.lines(CodeList::Automatic), (QStringList{"A0", "L0", "L2"}));
    EXPECT_EQ(removed, (QList<std::vector<int>>{{0, 2}}));
    engine.setLine(CodeList::Automatic, 0, "A1");
    // A row past the end is ignored and does not lengthen the list.
    engine.setLine(CodeList::Automatic, 7, "beyond");
    EXPECT_EQ(engine.lines(CodeList::Automatic), (QStringList{"A1", "L0", "L2"}));
    // Put in directly, without a build, to show that clearing the two code lists leaves the fast
    // work list alone.
    engine.appendFastWork(QStringLiteral("20000010-CDAB"));
    engine.clearLists();
    EXPECT_TRUE(engine.lines(CodeList::Normal).isEmpty());
    EXPECT_TRUE(engine.lines(CodeList::Automatic).isEmpty());
    EXPECT_EQ(engine.fastWorkList(), QStringList{"20000010-CDAB"}) << "not the fast work list";
}

} // namespace
} // namespace tobimaru
