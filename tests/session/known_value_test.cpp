/*
 * Drives locateByKnownValue against a fake process: memory is planted, the search runs, and the
 * outcome, the number of places and the model's base are compared. A match counts only where a
 * whole console RAM could lie around it, and exactly one such place moves the base. The fixture's
 * start() builds process, model and an earlier base afresh, so the cases of the search tables
 * begin alike and a search that located nothing shows in that base still standing. A scripted
 * pacer is called at the checkpoints, where it changes memory or ends the work. The last test
 * checks parseConsoleAddress by itself.
 */
#include "fake/fake_process_api.h"
#include "session/known_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
namespace protect = platform::protect;

constexpr platform::ProcessId kPid = 0x4D2;
// Counted from the start of console RAM. With the RAM at 0x20000000 the value lies at 0x200C0100,
// and the search has to subtract the offset again to get the RAM start.
constexpr std::uint32_t kHitPoints = 0x0C0100;
const std::vector<std::uint8_t> kValue = {0xE7, 0x03};
constexpr WideAdrs kEarlierBase = 0x12345600;

/// Runs a test's action at each checkpoint; the work goes on while `goOn` says so.
class ScriptedPacer : public WorkPacer {
public:
    bool checkpoint() override {
        // Counted before the action and the stop test, so goOn sees the number of the checkpoint
        // it decides about.
        ++calls;
        if (action)
            action();
        // An empty goOn means the work goes on; it is tested first because calling an empty
        // std::function throws std::bad_function_call.
        return !goOn || goOn();
    }
    std::function<void()> action;
    std::function<bool()> goOn;
    int calls = 0;
};

class KnownValue : public ::testing::Test {
protected:
    /// A fresh process with a readable block and an unreadable one low down, attached, with an
    /// earlier base that a failed search must leave alone.
    void start(std::uint64_t userSpaceEnd = platform::kAddressSpaceEnd32) {
        // The old model has to go before the process table is replaced: it was built on api and
        // may still hold a handle opened there.
        model.reset();
        api = FakeProcessApi{};
        api.addProcess(kPid, "EMULATOR.EXE");
        api.setUserSpaceEnd(kPid, userSpaceEnd);
        api.addRegion(kPid, 0x00400000, 0x10000, protect::ReadOnly, platform::RegionState::Commit,
                      0xE7);
        api.addRegion(kPid, 0x00410000, 0x10000, protect::NoAccess);
        model = std::make_unique<AttachmentModel>(api);
        ASSERT_TRUE(model->attach(kPid));
        model->setEmulator(QStringLiteral("EMULATOR.EXE"), kPid);
        model->setBaseAddress(kEarlierBase);
    }
    /// A writable console RAM at each address, holding the value at the hit points' offset.
    void addRams(std::initializer_list<std::uint64_t> rams) {
        for (const std::uint64_t ram : rams) {
            api.addRegion(kPid, ram, 0x200000);
            api.poke(kPid, ram + kHitPoints, kValue);
        }
    }

    FakeProcessApi api;
    // Held by pointer so that a test can swap in a model with nothing attached. Declared after
    // api, so it is destroyed first.
    std::unique_ptr<AttachmentModel> model;
    ScriptedPacer pacer;
};

TEST_F(KnownValue, FindsTheRamFromTheValueAtItsConsoleOffset) {
    struct Case {
        const char* label;
        std::function<void(FakeProcessApi&)> plant;
        KnownValueOutcome outcome;
        // RAM start + 0x100 when located, so 0x20000000 gives 0x20000100; otherwise the earlier
        // base.
        WideAdrs base; // the model's base afterwards
        std::size_t places;
    } cases[] = {
        {"one match",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x200000);
             fake.poke(kPid, 0x20000000 + kHitPoints, kValue);
         },
         KnownValueOutcome::Located, 0x20000100, 1},
        {"a RAM start that is not 16-byte aligned is no RAM",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x300000);
             // The RAM start would be 0x20000008. The region has 0x300000 bytes, so 2 MiB fit from
             // there and the alignment alone rules the match out.
             fake.poke(kPid, 0x20000008 + kHitPoints, kValue);
         },
         KnownValueOutcome::NotFound, kEarlierBase, 0},
        {"a match whose 2 MiB run into unreadable memory",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x1FF000);
             // 0x1FF000 + 0x1000 = 0x200000: only the last page of the would-be RAM cannot be
             // read, while the value itself can.
             fake.addRegion(kPid, 0x201FF000, 0x1000, protect::NoAccess);
             fake.poke(kPid, 0x20000000 + kHitPoints, kValue);
         },
         KnownValueOutcome::NotFound, kEarlierBase, 0},
        {"a match lower in the process than its console offset",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x00020000, 0x300000);
             // 0x20100 - 0xC0100 lies below zero and would wrap to a huge address in unsigned
             // arithmetic, so such a match has to be dropped.
             fake.poke(kPid, 0x00020100, kValue);
         },
         KnownValueOutcome::NotFound, kEarlierBase, 0},
        {"the RAM spread over adjacent regions, with a misaligned decoy",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x100000);
             // The RAM from 0x20000010 runs to 0x20200010, across the border at 0x20100000, so the
             // two regions must be taken as one stretch.
             fake.addRegion(kPid, 0x20100000, 0x200000);
             fake.poke(kPid, 0x20000004 + kHitPoints, kValue);
             fake.poke(kPid, 0x20000010 + kHitPoints, kValue);
         },
         KnownValueOutcome::Located, 0x20000110, 1},
        {"a read-only copy below the writable one: not memory the RAM can be in",
         [](FakeProcessApi& fake) {
             // If this copy counted, there would be two places and the outcome would be Ambiguous.
             fake.addRegion(kPid, 0x20000000, 0x200000, protect::ReadOnly);
             fake.poke(kPid, 0x20000000 + kHitPoints, kValue);
             fake.addRegion(kPid, 0x30000000, 0x200000);
             fake.poke(kPid, 0x30000000 + kHitPoints, kValue);
         },
         KnownValueOutcome::Located, 0x30000100, 1},
        {"nothing", [](FakeProcessApi&) {}, KnownValueOutcome::NotFound, kEarlierBase, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        c.plant(api);
        const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(model->baseAddress(), c.base);
        EXPECT_EQ(result.places, c.places);
        if (c.outcome == KnownValueOutcome::Located) {
            EXPECT_EQ(result.baseAddress, c.base);
        }
    }
}

TEST_F(KnownValue, FindsTheRamOfA64BitTarget) {
    // Raises the end of user space to 0x800000000000, above the planted RAM; with the 32-bit
    // default the RAM would lie outside the process's range.
    start(std::uint64_t{1} << 47);
    api.addRegion(kPid, 0x7F0000000000, 0x200000);
    api.poke(kPid, 0x7F0000000000 + kHitPoints, kValue);
    const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
    EXPECT_EQ(result.outcome, KnownValueOutcome::Located);
    EXPECT_EQ(model->baseAddress(), WideAdrs{0x7F0000000100});
}

// A changing buffer of the emulator's that held the same 2-byte value below the RAM was taken
// for the live RAM.
TEST_F(KnownValue, SeveralPlacesLocateNothingAndSayHowMany) {
    struct Case {
        const char* label;
        std::initializer_list<std::uint64_t> rams;
        WideAdrs changing; // RAM start of the copy the game changes at every checkpoint
    } cases[] = {
        {"a changing buffer below the RAM", {0x20000000, 0x30000000}, 0x20000000},
        {"three writable copies, the middle one live",
         {0x20000000, 0x30000000, 0x40000000},
         0x30000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        addRams(c.rams);
        // Kept to compare identity: an ambiguous search must leave the handle that belongs to the
        // base alone as well as the address.
        const std::shared_ptr<const TargetHandle> baseTargetBefore = model->baseTarget();
        std::uint8_t timer = 0;
        // Offset 0xC0108 is 8 bytes past the value at 0xC0100, so the copy goes on matching while
        // its memory changes. Even that difference must not make the search pick one of the
        // places.
        pacer.action = [&] { api.poke(kPid, toRemote(c.changing) + 0xC0108, {++timer}); };
        const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
        // The action refers to this round's timer and c, which end with the loop body, while the
        // pacer lives as long as the fixture.
        pacer.action = nullptr;
        EXPECT_EQ(result.outcome, KnownValueOutcome::Ambiguous);
        EXPECT_EQ(result.places, c.rams.size());
        EXPECT_EQ(model->baseAddress(), kEarlierBase);
        EXPECT_EQ(model->baseTarget(), baseTargetBefore);
    }
}

// The search went through the attached process, which is the dump window's (or none once that
// window closed), not through the emulator that codes go to.
TEST_F(KnownValue, SearchesTheEmulatorThatCodesGoToThroughItsOwnHandle) {
    constexpr platform::ProcessId kEmulator = 0x162E, kEarlierEmulator = 0x1000;
    struct Case {
        const char* label;
        std::function<void(FakeProcessApi&, AttachmentModel&)> arrange;
    } cases[] = {
        {"the dump window shows another process",
         [](FakeProcessApi&, AttachmentModel& m) {
             ASSERT_TRUE(m.attach(kEmulator));
             m.setEmulator(QStringLiteral("EMULATOR.EXE"), kEmulator);
             m.setBaseAddress(kEarlierBase);
             ASSERT_TRUE(m.attach(kPid));
         }},
        {"the dump window has closed",
         [](FakeProcessApi&, AttachmentModel& m) {
             ASSERT_TRUE(m.attach(kEmulator));
             m.setEmulator(QStringLiteral("EMULATOR.EXE"), kEmulator);
             m.setBaseAddress(kEarlierBase);
             ASSERT_TRUE(m.attach(kPid));
             m.detach();
         }},
        {"the base's process has exited: the chosen emulator, opened afresh",
         [](FakeProcessApi& fake, AttachmentModel& m) {
             fake.addProcess(kEarlierEmulator, "EMULATOR.EXE");
             ASSERT_TRUE(m.attach(kEarlierEmulator));
             m.setEmulator(QStringLiteral("EMULATOR.EXE"), kEarlierEmulator);
             m.setBaseAddress(kEarlierBase);
             fake.exitProcess(kEarlierEmulator);
             // kEmulator is only named here, not attached, and the handle from the earlier process
             // leads to one that has ended, so the search has to open the emulator itself.
             m.setEmulator(QStringLiteral("EMULATOR.EXE"), kEmulator);
             ASSERT_TRUE(m.attach(kPid));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        // Lower than the emulator's RAM: a search of the attached process would find this.
        addRams({0x20000000});
        api.addProcess(kEmulator, "EMULATOR.EXE");
        api.addRegion(kEmulator, 0x30000000, 0x200000);
        api.poke(kEmulator, 0x30000000 + kHitPoints, kValue);
        // Drops start()'s attachment, emulator and base, so that arrange alone decides what the
        // model knows.
        model = std::make_unique<AttachmentModel>(api);
        c.arrange(api, *model);
        const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
        EXPECT_EQ(result.outcome, KnownValueOutcome::Located);
        EXPECT_EQ(result.places, 1u);
        EXPECT_EQ(model->baseAddress(), WideAdrs{0x30000100});
        EXPECT_EQ(model->basePid(), kEmulator);
        // Code writes go through the handle the RAM was found through: the emulator's.
        const std::shared_ptr<const TargetHandle> found = model->baseTarget();
        ASSERT_NE(found, nullptr);
        EXPECT_NE(found, model->target());
        // Two handles to one process can differ as values, so the processes are compared by
        // instance id, through a handle opened just for this check.
        const platform::Handle own = api.openProcess(platform::kProcessAllAccess, false, kEmulator);
        EXPECT_EQ(api.instanceId(found->get()), api.instanceId(own));
        EXPECT_EQ(model->baseInstance(), api.instanceId(own));
        api.closeHandle(own);
    }
}

TEST_F(KnownValue, RefusesWhatCannotLocateAndKeepsTheBase) {
    const std::vector<std::uint8_t> oneByte = {0xE7};
    // Parentheses, not braces: a count and a fill byte, one byte over the limit. Both vectors are
    // named because Case holds spans, which do not keep the bytes alive.
    const std::vector<std::uint8_t> tooLong(kKnownValueMaxLength + 1, 0xE7);
    enum class Emulator { Running, Exited, NoneChosen };
    struct Case {
        const char* label;
        // The RAM has 0x200000 bytes, so the two-byte value at 0x1FFFFF would end at 0x200001, one
        // byte past it.
        std::uint32_t offset;
        std::span<const std::uint8_t> value;
        Emulator emulator;
        KnownValueOutcome outcome;
    } cases[] = {
        {"one byte", kHitPoints, oneByte, Emulator::Running, KnownValueOutcome::ValueTooShort},
        {"nothing", kHitPoints, {}, Emulator::Running, KnownValueOutcome::ValueTooShort},
        {"101 bytes", kHitPoints, tooLong, Emulator::Running, KnownValueOutcome::ValueTooLong},
        {"runs past the RAM", 0x1FFFFF, kValue, Emulator::Running, KnownValueOutcome::OutsideRam},
        {"offset beyond the RAM", 0x200000, kValue, Emulator::Running,
         KnownValueOutcome::OutsideRam},
        {"the emulator has exited", kHitPoints, kValue, Emulator::Exited,
         KnownValueOutcome::NoEmulator},
        {"no emulator chosen, nothing attached", kHitPoints, kValue, Emulator::NoneChosen,
         KnownValueOutcome::NoEmulator},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        // The value would be found: only the refusal keeps the base.
        api.addRegion(kPid, 0x20000000, 0x200000, protect::ReadWrite, platform::RegionState::Commit,
                      0xE7);
        // The process ends after start() has attached it, so the model still names an emulator
        // that no longer runs.
        if (c.emulator == Emulator::Exited)
            api.exitProcess(kPid);
        if (c.emulator == Emulator::NoneChosen) {
            model = std::make_unique<AttachmentModel>(api);
            model->setBaseAddress(kEarlierBase);
        }
        // Taken after the set-up, so that only reads by the refused search itself could raise it.
        const int readsBefore = api.counters.reads;
        const KnownValueResult result = locateByKnownValue(*model, c.offset, c.value, pacer);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(model->baseAddress(), kEarlierBase);
        EXPECT_EQ(api.counters.reads, readsBefore) << "refused before any read";
    }
}

TEST_F(KnownValue, StoppedWorkKeepsTheBase) {
    // A run to the end counts the checkpoints; the value is then found at exactly one place.
    start();
    addRams({0x20000000});
    pacer.calls = 0;
    pacer.goOn = nullptr;
    ASSERT_EQ(locateByKnownValue(*model, kHitPoints, kValue, pacer).outcome,
              KnownValueOutcome::Located);
    // The rounds below repeat this set-up, so the count doubles as the number of their last
    // checkpoint.
    const int allCalls = pacer.calls;
    ASSERT_GE(allCalls, 3);
    struct Case {
        const char* label;
        int stopAt; // the checkpoint that ends the work
    } cases[] = {{"stopped during the scan", 3},
                 {"stopped at the last checkpoint, the value found", allCalls}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        addRams({0x20000000});
        pacer.calls = 0;
        // calls already includes the current checkpoint: with stopAt 3 the first two go on and the
        // third ends the work.
        pacer.goOn = [&] { return pacer.calls < c.stopAt; };
        const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
        EXPECT_EQ(result.outcome, KnownValueOutcome::Stopped);
        EXPECT_EQ(model->baseAddress(), kEarlierBase);
        EXPECT_EQ(pacer.calls, c.stopAt) << "no checkpoint after the one that ended the work";
    }
    // goOn still refers to the loop's c, which is gone by now.
    pacer.goOn = nullptr;
}

// Eight digits are taken as a console address and reduced to an offset within 2 MiB, up to six as
// an offset that must fit as it stands: 80200010 gives 0x200010 - 0x200000 = 0x10, whereas 200000
// is refused. Spaces are dropped at the ends but not accepted inside.
TEST(ConsoleAddress, ReadsCodeFormsAndPlainOffsets) {
    struct Case {
        const char* text;
        // nullopt stands for refused text; 0 could not, since it is a valid offset.
        std::optional<std::uint32_t> offset;
    } cases[] = {
        {"800C0100", 0x0C0100},      {"a00c0100", 0x0C0100},     {"000C0100", 0x0C0100},
        {" 801FFFFE ", 0x1FFFFE},    {"80200010", 0x000010}, // a mirror of the RAM
        {"C0100", 0x0C0100},         {"1FFFFF", 0x1FFFFF},       {"0", 0},
        {"200000", std::nullopt}, // a plain offset past the RAM
        {"80800000", std::nullopt},  {"1F000000", std::nullopt}, {"900C0100", std::nullopt},
        {"800C01000", std::nullopt}, {"800C01G0", std::nullopt}, {"", std::nullopt},
        {"80 0C0100", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseConsoleAddress(QString::fromLatin1(c.text)), c.offset);
    }
}

} // namespace
} // namespace tobimaru
