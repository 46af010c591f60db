/*
 * Runs runStartupScan and followRestart on fake processes and checks which RAM becomes the model's
 * base. Memory is laid out, a model attaches, and the scan reads through that attachment,
 * reporting progress and asking a pacer at checkpoints whether to go on. The 32-bit cases expect
 * separate signature passes, the 64-bit ones a choice by kind of finding, and several writable
 * copies are told apart by which one changes. Other tests end the work, detach or restart the
 * emulator midway, to show when a base may be set and when codes may be written.
 */
#include "fake/fake_process_api.h"
#include "locate/ram_base.h"
#include "session/code_engine.h"
#include "session/copy_probe.h"
#include "session/startup_scan.h"

#include "codes/poke_code.h"

#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;

constexpr platform::ProcessId kPid = 0x4D2;

std::vector<std::uint8_t> hexBytes(const QString& text) {
    std::vector<std::uint8_t> bytes;
    // SkipEmptyParts keeps doubled spaces from adding bytes, since an empty part would convert to
    // 0.
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

/// Ends the work after a number of checkpoints and counts them.
class CountingPacer : public WorkPacer {
public:
    // A negative number, the default, never ends the work, so the pacer only counts.
    explicit CountingPacer(int allowed = -1) : allowed_(allowed) {}
    bool checkpoint() override {
        ++calls;
        // The current call is already counted: with 3 allowed, calls 1 and 2 go on and call 3 ends
        // the work.
        return allowed_ < 0 || calls < allowed_;
    }
    int calls = 0;

private:
    int allowed_;
};

// The model is built but not attached, so a test can lay out memory first or go without a target.
// Tests that replace api attach a model of their own and leave this one unattached.
class StartupScan : public ::testing::Test {
protected:
    StartupScan() {
        api.addProcess(kPid, "TNKXFS.DAT");
        // Readable and lowest in the process, so the first chunk the scan reports is 0x00400000.
        // The block after it cannot be read and has to be passed over.
        api.addRegion(kPid, 0x00400000, 0x10000, platform::protect::ReadOnly);
        api.addRegion(kPid, 0x00410000, 0x10000, platform::protect::NoAccess);
    }
    void addRam(std::uint64_t ram, const QString& signature) {
        api.addRegion(kPid, ram, 0x200000);
        // The base is the address of the signature, not the RAM start: a RAM at 0x20000000 gives
        // 0x20000100.
        api.poke(kPid, ram + 0x100, hexBytes(signature));
    }

    FakeProcessApi api;
    RecordingPrompter prompter;
    AttachmentModel model{api};
};

TEST_F(StartupScan, FindsTheLowestMatchOfTheFirstSignatureThatOccurs) {
    struct Case {
        const char* label;
        // Added in the order given. The first case lists the higher RAM first, so the ascending
        // matches cannot simply follow the order of adding.
        std::vector<std::pair<std::uint64_t, QString>> rams;
        std::optional<WideAdrs> base;
        std::vector<WideAdrs> matches;
        // The signatures announced to the callback. The second appears only when the first was
        // found nowhere, which is why a first signature wins even over a lower second one.
        QStringList passes;
    } cases[] = {
        {"first signature, two copies",
         {{0x30000000, kFirstRamSignature}, {0x20000000, kFirstRamSignature}},
         0x20000100,
         {0x20000100, 0x30000100},
         {kFirstRamSignature}},
        {"only the second signature",
         {{0x20000000, kSecondRamSignature}},
         0x20000100,
         {0x20000100},
         {kFirstRamSignature, kSecondRamSignature}},
        {"the first wins over a lower second",
         {{0x20000000, kSecondRamSignature}, {0x30000000, kFirstRamSignature}},
         0x30000100,
         {0x30000100},
         {kFirstRamSignature}},
        {"neither", {}, std::nullopt, {}, {kFirstRamSignature, kSecondRamSignature}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        api = FakeProcessApi{};
        api.addProcess(kPid, "TNKXFS.DAT");
        for (const auto& [ram, signature] : c.rams)
            addRam(ram, signature);
        AttachmentModel fresh{api};
        ASSERT_TRUE(fresh.attach(kPid));
        QStringList passes;
        UnpacedWork pacer;
        const auto found =
            runStartupScan(fresh, prompter, pacer,
                           {[&](const QString& signature) { passes << signature; }, nullptr});
        EXPECT_EQ(found.has_value(), c.base.has_value());
        EXPECT_EQ(fresh.baseAddress(), c.base);
        EXPECT_EQ(fresh.startupMatches(), c.matches);
        EXPECT_EQ(passes, c.passes);
    }
    // Neither two copies nor no match at all may bring up a prompt.
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(StartupScan, EndedWorkLeavesTheBaseAsItWas) {
    addRam(0x20000000, kSecondRamSignature);
    ASSERT_TRUE(model.attach(kPid));
    model.setBaseText(QStringLiteral("12345678"));
    CountingPacer pacer(3);
    EXPECT_FALSE(runStartupScan(model, prompter, pacer));
    EXPECT_EQ(pacer.calls, 3) << "the scan ends at the checkpoint that said so";
    EXPECT_EQ(model.baseAddress(), 0x12345678);
}

TEST_F(StartupScan, ProgressAndCheckpointsComeWithEachChunk) {
    // One copy with the first signature keeps this to a single pass; a second pass would start
    // again at the lowest address and break the ascending order checked below. It also leaves no
    // copies to compare, a step with checkpoints that follow no chunk.
    addRam(0x20000000, kFirstRamSignature);
    ASSERT_TRUE(model.attach(kPid));
    std::vector<WideAdrs> chunks;
    CountingPacer pacer;
    ASSERT_TRUE(runStartupScan(model, prompter, pacer,
                               {nullptr, [&](WideAdrs chunk) { chunks.push_back(chunk); }}));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front(), 0x00400000);
    EXPECT_TRUE(std::is_sorted(chunks.begin(), chunks.end()));
    // A checkpoint follows each chunk the scan goes on from (none after the last one read).
    EXPECT_GE(pacer.calls, static_cast<int>(chunks.size()) - 1);
    EXPECT_LE(pacer.calls, static_cast<int>(chunks.size()));
}

TEST_F(StartupScan, WithoutATargetNothingIsFound) {
    // The RAM is in place, so the missing attachment is the only reason for finding nothing.
    addRam(0x20000000, kFirstRamSignature);
    UnpacedWork pacer;
    EXPECT_FALSE(runStartupScan(model, prompter, pacer));
    EXPECT_TRUE(model.startupMatches().empty());
    EXPECT_FALSE(model.baseAddress());
}

TEST_F(StartupScan, TheTargetStaysOpenWhileTheScanRunsThoughItIsDetached) {
    addRam(0x20000000, kFirstRamSignature);
    ASSERT_TRUE(model.attach(kPid));
    bool detached = false;
    // Starts at a number that cannot be a count, so the check below fails if the pacer was never
    // asked.
    int openDuringScan = -1;
    class DetachingPacer : public WorkPacer {
    public:
        explicit DetachingPacer(std::function<void()> act) : act_(std::move(act)) {}
        bool checkpoint() override {
            act_();
            return true;
        }

    private:
        std::function<void()> act_;
    } pacer([&] {
        // Detaches at the first checkpoint only, while the scan is under way. The count is taken
        // right after, when the model has let go and what remains open is the scan's own
        // reference.
        if (!detached) {
            model.detach();
            detached = true;
            openDuringScan = api.openHandleCount();
        }
    });
    const auto found = runStartupScan(model, prompter, pacer);
    EXPECT_EQ(openDuringScan, 1) << "the scan still holds the target";
    EXPECT_TRUE(found) << "it read on through its own reference";
    EXPECT_EQ(api.openHandleCount(), 0) << "closed when the scan let go";
}

/// The kernel table an open-source replacement BIOS writes: other pointers than both signatures.
std::vector<std::uint8_t> replacementTable() {
    // The tests poke these bytes at RAM + 0x100, where a signature would be, and expect them to be
    // recognised as RamFinding::TableStructure.
    return {0x88, 0x8E, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0xA8, 0x8E, 0, 0, 0, 3, 0, 0};
}

/// The words an emulator's built-in high-level BIOS leaves at RAM+0, +0xA0, +0xB0, +0xC0.
void pokeHle(FakeProcessApi& api, std::uint64_t ram) {
    // For i = 1, 2, 3 the offset is 0x90 + 0x10 * i, which gives 0xA0, 0xB0 and 0xC0. Index 0 is a
    // case of its own, since the formula would put it at 0x90 instead of the RAM start.
    for (std::uint8_t i = 0; i < 4; ++i)
        api.poke(kPid, ram + (i == 0 ? 0 : 0x90 + 0x10 * i), {i, 0, 0, 0xEC});
}

// On a 64-bit target every way of finding the RAM is tried in one read, in the order of trust;
// the base field's description says which found it.
TEST_F(StartupScan, SixtyFourBitTargetsAreFoundEveryWay) {
    constexpr std::uint64_t kHigh = 0x7F0000000000;
    struct Case {
        const char* label;
        std::function<void(FakeProcessApi&)> lay;
        std::optional<WideAdrs> base;
        // Mere filler in the cases without a base: the loop compares it only where a base is
        // expected.
        RamFinding finding;
    } cases[] = {
        {"second signature above 4 GiB",
         [](FakeProcessApi& a) {
             a.addRegion(kPid, kHigh, 0x400000);
             a.poke(kPid, kHigh + 0x200000 + 0x100, hexBytes(kSecondRamSignature));
         },
         kHigh + 0x200100, RamFinding::SecondSignature},
        {"the first signature wins over a lower second",
         [](FakeProcessApi& a) {
             // Lies 0x1000000 below the RAM with the first signature, so a search that took the
             // lowest match of either kind would choose this one.
             a.addRegion(kPid, kHigh, 0x400000);
             a.poke(kPid, kHigh + 0x100, hexBytes(kSecondRamSignature));
             a.addRegion(kPid, kHigh + 0x1000000, 0x200000);
             a.poke(kPid, kHigh + 0x1000100, hexBytes(kFirstRamSignature));
         },
         kHigh + 0x1000100, RamFinding::FirstSignature},
        {"a replacement BIOS's table",
         [](FakeProcessApi& a) {
             a.addRegion(kPid, kHigh, 0x200000);
             a.poke(kPid, kHigh + 0x100, replacementTable());
         },
         kHigh + 0x100, RamFinding::TableStructure},
        {"an HLE layout in a larger mapping",
         [](FakeProcessApi& a) {
             a.addRegion(kPid, kHigh, 0x500000);
             // The RAM does not start where the mapping does: the words begin at kHigh + 0x102000,
             // and the base is 0x100 above that.
             pokeHle(a, kHigh + 0x102000);
         },
         kHigh + 0x102100, RamFinding::HleLayout},
        {"exported shared memory, found without a scan",
         [](FakeProcessApi& a) {
             // addRegion returns the region by reference, so the name lands in the process itself.
             // Nothing is poked into the memory, which leaves the object's name as the only way to
             // this RAM.
             a.addRegion(kPid, kHigh + 0x4000000, 0x800000).sharedName =
                 "pcsx-redux-wram-" + std::to_string(kPid);
         },
         kHigh + 0x4000100, RamFinding::SharedMemory},
        {"exported shared memory of exactly the RAM's size",
         [](FakeProcessApi& a) {
             a.addRegion(kPid, kHigh + 0x4000000, 0x200000).sharedName =
                 "duckstation_" + std::to_string(kPid);
         },
         kHigh + 0x4000100, RamFinding::SharedMemory},
        {"an exported object mapped only past its RAM: the scan finds the RAM",
         [](FakeProcessApi& a) {
             // Has to be a reference: set on a copy, the name and offset would not reach the
             // process.
             auto& later = a.addRegion(kPid, kHigh, 0x200000);
             later.sharedName = "pcsx-redux-wram-" + std::to_string(kPid);
             // This view begins 0x800000 bytes into the object, past the RAM at its start, so the
             // name must not decide alone and the signature in the other region does.
             later.sharedOffset = 0x800000;
             a.addRegion(kPid, kHigh + 0x1000000, 0x200000);
             a.poke(kPid, kHigh + 0x1000100, hexBytes(kSecondRamSignature));
         },
         kHigh + 0x1000100, RamFinding::SecondSignature},
        {"a replacement BIOS's table and the HLE words in one RAM: the table",
         [](FakeProcessApi& a) {
             a.addRegion(kPid, kHigh, 0x200000);
             // The HLE words end at 0xC3 and the table starts at 0x100, so the next poke leaves
             // them whole and both recognisers have something to match.
             pokeHle(a, kHigh);
             a.poke(kPid, kHigh + 0x100, replacementTable());
         },
         kHigh + 0x100, RamFinding::TableStructure},
        {"a signature in memory too small for the RAM",
         [](FakeProcessApi& a) {
             // 0x100000 is half of the 0x200000 bytes a RAM takes, so the signature matches where
             // no whole RAM can be.
             a.addRegion(kPid, kHigh, 0x100000);
             a.poke(kPid, kHigh + 0x100, hexBytes(kSecondRamSignature));
         },
         std::nullopt, RamFinding::Typed},
        {"a signature in read-only memory",
         [](FakeProcessApi& a) {
             a.addRegion(kPid, kHigh, 0x200000);
             a.addRegion(kPid, kHigh + 0x200000, 0x200000, platform::protect::ReadOnly);
             a.poke(kPid, kHigh + 0x200100, hexBytes(kSecondRamSignature));
         },
         std::nullopt, RamFinding::Typed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        api = FakeProcessApi{};
        api.addProcess(kPid, "duckstation-qt");
        api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
        c.lay(api);
        AttachmentModel fresh{api};
        ASSERT_TRUE(fresh.attach(kPid));
        ASSERT_TRUE(fresh.wideTarget());
        UnpacedWork pacer;
        const auto found = runStartupScan(fresh, prompter, pacer);
        EXPECT_EQ(fresh.baseAddress(), c.base);
        if (c.base) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->finding, c.finding);
            EXPECT_EQ(fresh.baseDescription(), describeFinding(c.finding, found->detail));
        }
    }
}

// An emulator in a sandbox names its exported RAM with the process id it sees inside: found under
// that number, unless the object named with the id seen here is mapped too.
TEST_F(StartupScan, ASandboxedEmulatorsExportIsFoundUnderItsOwnNumber) {
    constexpr std::uint64_t kHigh = 0x7F0000000000;
    // Written in decimal, so 0x4D2 gives duckstation_1234.
    const std::string own = "duckstation_" + std::to_string(kPid);
    const struct {
        const char* label;
        // The second case puts the other number at the lower address, so the choice has to come
        // from the process id and not from the order in memory.
        std::vector<std::pair<std::uint64_t, std::string>> objects;
        WideAdrs base;
        const char* name;
    } cases[] = {
        {"only the sandbox's number", {{kHigh, "duckstation_2"}}, kHigh + 0x100, "duckstation_2"},
        {"the id seen here over a lower other number",
         {{kHigh, "duckstation_2"}, {kHigh + 0x1000000, own}},
         kHigh + 0x1000100,
         own.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        api = FakeProcessApi{};
        api.addProcess(kPid, "duckstation-qt");
        api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
        for (const auto& [base, name] : c.objects)
            api.addRegion(kPid, base, 0x800000).sharedName = name;
        AttachmentModel fresh{api};
        ASSERT_TRUE(fresh.attach(kPid));
        UnpacedWork pacer;
        const auto found = runStartupScan(fresh, prompter, pacer);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->finding, RamFinding::SharedMemory);
        EXPECT_EQ(found->detail, QString::fromStdString(c.name));
        EXPECT_EQ(fresh.baseAddress(), c.base);
    }
}

// Several copies of the RAM: the one the game writes is chosen, not a frozen copy in a
// save-state buffer below it nor a read-only view of the same memory.
TEST_F(StartupScan, TheLiveWritableCopyIsChosen) {
    // In ascending order with the live copy last, so the lowest match is not the right answer.
    constexpr std::uint64_t kFrozen = 0x7E0000000000, kReadOnly = 0x7E8000000000,
                            kLive = 0x7F0000000000;
    api = FakeProcessApi{};
    api.addProcess(kPid, "mednafen");
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    for (std::uint64_t ram : {kFrozen, kReadOnly, kLive}) {
        api.addRegion(kPid, ram, 0x200000,
                      ram == kReadOnly ? platform::protect::ReadOnly
                                       : platform::protect::ReadWrite);
        api.poke(kPid, ram + 0x100, hexBytes(kSecondRamSignature));
    }
    AttachmentModel fresh{api};
    ASSERT_TRUE(fresh.attach(kPid));
    // The game runs while the start-up waits between its two looks at the copies.
    std::uint8_t tick = 0;
    class GamePacer : public WorkPacer {
    public:
        explicit GamePacer(std::function<void()> run) : run_(std::move(run)) {}
        bool checkpoint() override {
            run_();
            return true;
        }

    private:
        std::function<void()> run_;
    } pacer([&] { api.poke(kPid, kLive + 0xC0100, {++tick}); });
    const auto found = runStartupScan(fresh, prompter, pacer);
    ASSERT_TRUE(found);
    EXPECT_EQ(fresh.baseAddress(), kLive + 0x100);
    EXPECT_EQ(fresh.startupMatches(), (std::vector<WideAdrs>{kFrozen + 0x100, kLive + 0x100}))
        << "the read-only view is not memory the RAM can be in";
}

// A game paused during the start-up left a frozen save-state copy below the live RAM, and the
// lower copy won for good.
TEST_F(StartupScan, CopiesOfAPausedGameStayUndecidedUntilOneChanges) {
    constexpr std::uint64_t kFrozen = 0x7E0000000000, kLive = 0x7F0000000000;
    api = FakeProcessApi{};
    api.addProcess(kPid, "mednafen");
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    for (std::uint64_t ram : {kLive, kFrozen}) {
        api.addRegion(kPid, ram, 0x200000);
        api.poke(kPid, ram + 0x100, hexBytes(kSecondRamSignature));
    }
    AttachmentModel fresh{api};
    ASSERT_TRUE(fresh.attach(kPid));
    std::optional<RamBaseLocation> announced;
    // Connected before the scan, which announces the base while it runs. Without a context object
    // the lambda is called directly, so announced is set by the time runStartupScan returns.
    QObject::connect(&fresh, &AttachmentModel::baseLocated,
                     [&](const RamBaseLocation& location) { announced = location; });
    UnpacedWork pacer; // nothing runs while the start-up looks
    const auto found = runStartupScan(fresh, prompter, pacer);
    ASSERT_TRUE(found);
    EXPECT_EQ(fresh.baseAddress(), kFrozen + 0x100) << "the lowest is shown meanwhile";
    EXPECT_EQ(found->undecided.candidates(),
              (std::vector<WideAdrs>{kFrozen + 0x100, kLive + 0x100}));
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->undecided, found->undecided);

    PendingCopies pending = found->undecided;
    const CopyRead read = targetCopyReader(api, fresh.target()->get());
    EXPECT_EQ(pending.decide(read), std::nullopt) << "still paused";
    api.poke(kPid, kLive + 0xC0100, {0x42}); // the game resumes
    // The answer is a base, RAM start + 0x100, and not the address of the changed byte at kLive +
    // 0xC0100.
    EXPECT_EQ(pending.decide(read), kLive + 0x100);
}

// Closing the window during the live-copy wait ended the wait but still set the base.
TEST_F(StartupScan, WorkEndedDuringTheLiveCopyWaitSetsNoBase) {
    api = FakeProcessApi{};
    api.addProcess(kPid, "mednafen");
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    // Two copies with the same signature make the scan wait and compare them; a single one would
    // leave nothing to wait for.
    for (std::uint64_t ram : {0x7E0000000000, 0x7F0000000000}) {
        api.addRegion(kPid, ram, 0x200000);
        api.poke(kPid, ram + 0x100, hexBytes(kSecondRamSignature));
    }
    AttachmentModel fresh{api};
    ASSERT_TRUE(fresh.attach(kPid));
    fresh.setBaseText(QStringLiteral("12345678"));
    // The scan's checkpoints each follow a read, announced by its progress; the wait's do not.
    class WaitEndingPacer : public WorkPacer {
    public:
        bool checkpoint() override {
            ++calls;
            // No read since the last checkpoint means that the call comes from the wait, and the
            // work is ended there. While the scan reads, the progress callback has set readSince
            // before the call, so the work goes on.
            const bool inWait = !readSince;
            readSince = false;
            return !inWait;
        }
        bool readSince = false;
        int calls = 0;
    } pacer;
    const auto found = runStartupScan(fresh, prompter, pacer,
                                      {nullptr, [&](WideAdrs) { pacer.readSince = true; }});
    EXPECT_FALSE(found);
    // readSince starts out false, so a checkpoint before any read would end the work at the first
    // call; more than one call rules that out.
    EXPECT_GT(pacer.calls, 1) << "the scan ran before the wait";
    EXPECT_EQ(fresh.baseAddress(), 0x12345678);
}

// A 32-bit target keeps its two signature passes, and when neither finds anything the other
// recognisers look over the same range.
TEST_F(StartupScan, ThirtyTwoBitTargetsFallBackToTheOtherRecognisers) {
    // No signature is planted, so both passes come up empty and only the HLE words are left to
    // find. The end of user space stays at its default, which makes this a 32-bit target.
    api.addRegion(kPid, 0x20000000, 0x200000);
    pokeHle(api, 0x20000000);
    ASSERT_TRUE(model.attach(kPid));
    ASSERT_FALSE(model.wideTarget());
    QStringList passes;
    UnpacedWork pacer;
    const auto found = runStartupScan(
        model, prompter, pacer, {[&](const QString& signature) { passes << signature; }, nullptr});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->finding, RamFinding::HleLayout);
    EXPECT_EQ(model.baseAddress(), 0x20000100);
    EXPECT_EQ(passes, (QStringList{kFirstRamSignature, kSecondRamSignature}));
}

// An emulator restarted under its name is a new process: nothing computed from the old RAM is
// written into it, the RAM is found there again, and codes reach it after that.
TEST(FollowRestart, NoWriteReachesTheNewProcessBeforeItsRamIsFound) {
    constexpr platform::ProcessId kOld = 10, kNew = 11;
    constexpr std::uint64_t kOldRam = 0x20000000, kNewRam = 0x7F0000000000;
    FakeProcessApi api;
    RecordingPrompter prompter;
    api.addProcess(kOld, "mednafen");
    api.addRegion(kOld, kOldRam, 0x200000);
    api.poke(kOld, kOldRam + 0x100, hexBytes(kSecondRamSignature));
    AttachmentModel model{api};
    CodeEngine engine{model};
    ASSERT_TRUE(model.attach(kOld));
    model.setEmulator(QStringLiteral("mednafen"), kOld);
    UnpacedWork pacer;
    ASSERT_TRUE(runStartupScan(model, prompter, pacer));
    // Writes at RAM offset 0x100000. With the old RAM at 0x20000000 that is 0x20100000, the
    // address watched in the new process below.
    engine.appendLine(CodeList::Automatic, QStringLiteral("80100000 00AB"));
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Written);
    // Built while the old base is in force and not built again later, so its entries have to
    // follow the RAM before they may be written.
    engine.buildFastWork();

    api.exitProcess(kOld);
    api.addProcess(kNew, "mednafen");
    // The old process kept the 32-bit default; the new one has its RAM above 4 GiB, so nothing
    // about the address range can be carried over.
    api.setUserSpaceEnd(kNew, std::uint64_t{1} << 47);
    api.addRegion(kNew, kOldRam, 0x200000); // other memory where the old RAM was
    api.addRegion(kNew, kNewRam, 0x200000);

    // Not yet findable: nothing is written anywhere, however often the code comes.
    for (int pass = 0; pass < 2; ++pass) {
        const PassReport report = engine.fastPass();
        EXPECT_EQ(report.status, PassStatus::Restarted);
        EXPECT_EQ(report.restartedPid, kNew);
        EXPECT_FALSE(followRestart(model, prompter, pacer, kNew));
    }
    // This address is mapped and writable in the new process, so a stray write would show as a
    // changed byte rather than fail unnoticed.
    EXPECT_EQ(api.peek(kNew, kOldRam + 0x100000, 1), std::vector<std::uint8_t>{0});

    api.poke(kNew, kNewRam + 0x100, hexBytes(kSecondRamSignature));
    // A pass only reports the restart, even now that the RAM could be found; the search is left to
    // followRestart.
    EXPECT_EQ(engine.automaticPass().status, PassStatus::Restarted);
    ASSERT_TRUE(followRestart(model, prompter, pacer, kNew));
    EXPECT_EQ(model.baseAddress(), WideAdrs(kNewRam + 0x100));
    EXPECT_EQ(model.basePid(), kNew);
    EXPECT_EQ(model.processId(), kNew);

    EXPECT_EQ(engine.fastPass().status, PassStatus::Written) << "the fast list moved with the RAM";
    // The code's 00AB goes out as two bytes, the low one first, hence AB and then 0.
    EXPECT_EQ(api.peek(kNew, kNewRam + 0x100000, 2), (std::vector<std::uint8_t>{0xAB, 0}));
    EXPECT_EQ(api.peek(kNew, kOldRam + 0x100000, 1), std::vector<std::uint8_t>{0});
}

} // namespace
} // namespace tobimaru
