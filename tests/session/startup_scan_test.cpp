#include "locate/ram_base.h"
#include "platform/fake/fake_process_api.h"
#include "session/startup_scan.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;

constexpr platform::ProcessId kPid = 0x4D2;

std::vector<std::uint8_t> hexBytes(const QString& text) {
    std::vector<std::uint8_t> bytes;
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

/// Ends the work after a number of checkpoints and counts them.
class CountingPacer : public WorkPacer {
public:
    explicit CountingPacer(int allowed = -1) : allowed_(allowed) {}
    bool checkpoint() override {
        ++calls;
        return allowed_ < 0 || calls < allowed_;
    }
    int calls = 0;

private:
    int allowed_;
};

class StartupScan : public ::testing::Test {
protected:
    StartupScan() {
        api.addProcess(kPid, "TNKXFS.DAT");
        api.addRegion(kPid, 0x00400000, 0x10000, platform::protect::ReadOnly);
        api.addRegion(kPid, 0x00410000, 0x10000, platform::protect::NoAccess);
    }
    void addRam(std::uint64_t ram, const QString& signature) {
        api.addRegion(kPid, ram, 0x200000);
        api.poke(kPid, ram + 0x100, hexBytes(signature));
    }

    FakeProcessApi api;
    RecordingPrompter prompter;
    AttachmentModel model{api};
};

TEST_F(StartupScan, FindsTheLowestMatchOfTheFirstSignatureThatOccurs) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::uint64_t, QString>> rams;
        std::optional<WideAdrs> base;
        std::vector<WideAdrs> matches;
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

} // namespace
} // namespace tobimaru
