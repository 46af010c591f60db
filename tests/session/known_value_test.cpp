#include "platform/fake/fake_process_api.h"
#include "session/known_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
namespace protect = platform::protect;

constexpr platform::ProcessId kPid = 0x4D2;
constexpr std::uint32_t kHitPoints = 0x0C0100;
const std::vector<std::uint8_t> kValue = {0xE7, 0x03};
constexpr WideAdrs kEarlierBase = 0x12345600;

/// Runs a test's action at each checkpoint; the work goes on while `goOn` says so.
class ScriptedPacer : public WorkPacer {
public:
    bool checkpoint() override {
        ++calls;
        if (action)
            action();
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
        model.reset();
        api = FakeProcessApi{};
        api.addProcess(kPid, "EMULATOR.EXE");
        api.setUserSpaceEnd(kPid, userSpaceEnd);
        api.addRegion(kPid, 0x00400000, 0x10000, protect::ReadOnly, platform::RegionState::Commit,
                      0xE7);
        api.addRegion(kPid, 0x00410000, 0x10000, protect::NoAccess);
        model = std::make_unique<AttachmentModel>(api);
        ASSERT_TRUE(model->attach(kPid));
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
    std::unique_ptr<AttachmentModel> model;
    ScriptedPacer pacer;
};

TEST_F(KnownValue, FindsTheRamFromTheValueAtItsConsoleOffset) {
    struct Case {
        const char* label;
        std::function<void(FakeProcessApi&)> plant;
        KnownValueOutcome outcome;
        WideAdrs base; // the model's base afterwards
        std::size_t candidates;
        std::optional<LiveCopyReason> choice;
    } cases[] = {
        {"one match",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x200000);
             fake.poke(kPid, 0x20000000 + kHitPoints, kValue);
         },
         KnownValueOutcome::Located, 0x20000100, 1, std::nullopt},
        {"a RAM start that is not 16-byte aligned is no RAM",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x300000);
             fake.poke(kPid, 0x20000008 + kHitPoints, kValue);
         },
         KnownValueOutcome::NotFound, kEarlierBase, 0, std::nullopt},
        {"a match whose 2 MiB run into unreadable memory",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x1FF000);
             fake.addRegion(kPid, 0x201FF000, 0x1000, protect::NoAccess);
             fake.poke(kPid, 0x20000000 + kHitPoints, kValue);
         },
         KnownValueOutcome::NotFound, kEarlierBase, 0, std::nullopt},
        {"a match lower in the process than its console offset",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x00020000, 0x300000);
             fake.poke(kPid, 0x00020100, kValue);
         },
         KnownValueOutcome::NotFound, kEarlierBase, 0, std::nullopt},
        {"the RAM spread over adjacent regions, with a misaligned decoy",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x100000);
             fake.addRegion(kPid, 0x20100000, 0x200000);
             fake.poke(kPid, 0x20000004 + kHitPoints, kValue);
             fake.poke(kPid, 0x20000010 + kHitPoints, kValue);
         },
         KnownValueOutcome::Located, 0x20000110, 1, std::nullopt},
        {"a read-only copy below the writable one: not memory the RAM can be in",
         [](FakeProcessApi& fake) {
             fake.addRegion(kPid, 0x20000000, 0x200000, protect::ReadOnly);
             fake.poke(kPid, 0x20000000 + kHitPoints, kValue);
             fake.addRegion(kPid, 0x30000000, 0x200000);
             fake.poke(kPid, 0x30000000 + kHitPoints, kValue);
         },
         KnownValueOutcome::Located, 0x30000100, 1, std::nullopt},
        {"nothing", [](FakeProcessApi&) {}, KnownValueOutcome::NotFound, kEarlierBase, 0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        c.plant(api);
        const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(model->baseAddress(), c.base);
        EXPECT_EQ(result.candidates, c.candidates);
        EXPECT_EQ(result.choice, c.choice);
        if (c.outcome == KnownValueOutcome::Located) {
            EXPECT_EQ(result.baseAddress, c.base);
        }
    }
}

TEST_F(KnownValue, FindsTheRamOfA64BitTarget) {
    start(std::uint64_t{1} << 47);
    api.addRegion(kPid, 0x7F0000000000, 0x200000);
    api.poke(kPid, 0x7F0000000000 + kHitPoints, kValue);
    const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
    EXPECT_EQ(result.outcome, KnownValueOutcome::Located);
    EXPECT_EQ(model->baseAddress(), WideAdrs{0x7F0000000100});
}

TEST_F(KnownValue, AmongWritableCopiesTakesTheOneThatChangesWhileTheTargetRuns) {
    start();
    addRams({0x20000000, 0x30000000, 0x40000000});
    // The game runs in the middle copy: its timer moves at every checkpoint, the wait's included.
    std::uint8_t timer = 0;
    pacer.action = [&] { api.poke(kPid, 0x30000000 + 0xC0108, {++timer}); };
    const KnownValueResult result = locateByKnownValue(*model, kHitPoints, kValue, pacer);
    EXPECT_EQ(result.outcome, KnownValueOutcome::Located);
    EXPECT_EQ(model->baseAddress(), WideAdrs{0x30000100});
    EXPECT_EQ(result.choice, LiveCopyReason::Live);
    EXPECT_EQ(result.candidates, 3u);
}

TEST_F(KnownValue, RefusesWhatCannotLocateAndKeepsTheBase) {
    const std::vector<std::uint8_t> oneByte = {0xE7};
    const std::vector<std::uint8_t> tooLong(kKnownValueMaxLength + 1, 0xE7);
    struct Case {
        const char* label;
        std::uint32_t offset;
        std::span<const std::uint8_t> value;
        bool attached;
        KnownValueOutcome outcome;
    } cases[] = {
        {"one byte", kHitPoints, oneByte, true, KnownValueOutcome::ValueTooShort},
        {"nothing", kHitPoints, {}, true, KnownValueOutcome::ValueTooShort},
        {"101 bytes", kHitPoints, tooLong, true, KnownValueOutcome::ValueTooLong},
        {"runs past the RAM", 0x1FFFFF, kValue, true, KnownValueOutcome::OutsideRam},
        {"offset beyond the RAM", 0x200000, kValue, true, KnownValueOutcome::OutsideRam},
        {"no target", kHitPoints, kValue, false, KnownValueOutcome::NotAttached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        // The value would be found: only the refusal keeps the base.
        api.addRegion(kPid, 0x20000000, 0x200000, protect::ReadWrite, platform::RegionState::Commit,
                      0xE7);
        if (!c.attached)
            model->detach();
        const int readsBefore = api.counters.reads;
        const KnownValueResult result = locateByKnownValue(*model, c.offset, c.value, pacer);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(model->baseAddress(), kEarlierBase);
        EXPECT_EQ(api.counters.reads, readsBefore) << "refused before any read";
    }
}

TEST_F(KnownValue, StoppedWorkKeepsTheBase) {
    // The scan checkpoints once after each chunk, whose progress comes first; the live-copy
    // choice's wait checkpoints without progress.
    struct Case {
        const char* label;
        bool stopInScan;
    } cases[] = {{"stopped during the scan", true}, {"stopped during the wait", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        addRams({0x20000000, 0x30000000});
        int callsAtProgress = 0;
        KnownValueHooks hooks;
        hooks.progress = [&](WideAdrs) { callsAtProgress = pacer.calls; };
        pacer.calls = 0;
        pacer.goOn = [&] {
            const bool inWait = pacer.calls - callsAtProgress >= 2;
            return c.stopInScan ? pacer.calls < 3 : !inWait;
        };
        const KnownValueResult result =
            locateByKnownValue(*model, kHitPoints, kValue, pacer, hooks);
        EXPECT_EQ(result.outcome, KnownValueOutcome::Stopped);
        EXPECT_EQ(model->baseAddress(), kEarlierBase);
    }
}

TEST(ConsoleAddress, ReadsCodeFormsAndPlainOffsets) {
    struct Case {
        const char* text;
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
