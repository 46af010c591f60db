// Codes written into the stand-in by the main window: once with "Code ON", and over and over by
// the automatic and fast update while the stand-in's game keeps changing the value.

#include "standin_forms.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <signal.h>

namespace tobimaru::e2e {
namespace {

/// A code line at a console offset: two type digits, six address digits, a blank, the value.
QString codeLine(const char* type, std::uint32_t offset, const char* value) {
    return QString::asprintf("%s%06X %s", type, offset, value);
}

/// Attached to the stand-in. Code writes look the emulator up by image name and take the
/// attached process while it runs under that name, so another TNKXFS.DAT running before it does
/// not take them.
class CodeWriteTest : public StandInFormsTest {
protected:
    void SetUp() override {
        window = attach();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->Text1->text(), Hex8(at(standin::kTableOffset)));
    }
    fm_Search2* window = nullptr;
};

// With the game paused during the start-up (an emulator in its menu), no copy of the RAM changed
// and the lower, frozen one silently took the codes.
TEST_F(StandInFormsTest, CodesWaitForTheGameWhenTheStartUpSawNoCopyChange) {
    bool paused = false;
    onYield = [&] {
        if (!paused && standIn)
            paused = ::kill(static_cast<pid_t>(standIn->pid()), SIGSTOP) == 0;
    };
    fm_Search2* window = attach(StandIn::Image::Tnkxfs, {"--frozen-copy"});
    ASSERT_NE(window, nullptr);
    onYield = nullptr;
    ASSERT_TRUE(paused);
    ASSERT_NE(standIn->frozen(), 0u);
    const std::uint64_t frozenScratch = standIn->frozen() + standin::kScratchOffset;
    const std::vector<std::uint8_t> frozenBefore = read(frozenScratch, 2);
    window->engine().appendLine(CodeList::Normal, codeLine("80", standin::kScratchOffset, "BEEF"));

    QTest::mouseClick(window->Command1, Qt::LeftButton);
    EXPECT_EQ(window->lbl_Status->text(), QStringLiteral("ゲームを動かしてください"));
    EXPECT_EQ(read(frozenScratch, 2), frozenBefore) << "the frozen copy took no code";
    EXPECT_NE(read(at(standin::kScratchOffset), 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));

    ASSERT_EQ(::kill(static_cast<pid_t>(standIn->pid()), SIGCONT), 0);
    for (int i = 0;
         i < 100 && read(at(standin::kScratchOffset), 2) != std::vector<std::uint8_t>{0xEF, 0xBE};
         ++i) {
        QTest::qWait(30); // the game ticks meanwhile
        QTest::mouseClick(window->Command1, Qt::LeftButton);
    }
    EXPECT_EQ(read(at(standin::kScratchOffset), 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(read(frozenScratch, 2), frozenBefore);
    EXPECT_EQ(app->model.baseAddress(), static_cast<WideAdrs>(at(standin::kTableOffset)));
    EXPECT_FALSE(window->lbl_Status->isVisibleTo(window));
}

// ---- Code ON ---------------------------------------------------------------------------

class CodeOnE2E : public CodeWriteTest {
protected:
    static constexpr std::uint32_t kArea = standin::kScratchOffset;
    static constexpr std::size_t kAreaSize = 0x40;

    void SetUp() override {
        CodeWriteTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (std::size_t i = 0; i < kAreaSize; ++i)
            pattern.push_back(static_cast<std::uint8_t>(0xA0 + i));
        write(at(kArea), pattern);
        window->engine().append(CodeList::Normal,
                                {
                                    codeLine("80", kArea + 0x08, "ABCD"),
                                    codeLine("30", kArea + 0x10, "00EF"),
                                    "50000302 0000", // three copies, two bytes apart
                                    codeLine("80", kArea + 0x18, "1234"),
                                    "50000304 0000", // three copies, four bytes apart
                                    codeLine("80", kArea + 0x28, "5678"),
                                });
    }
    std::vector<std::uint8_t> pattern;
};

TEST_F(CodeOnE2E, WritesExactlyTheListedBytes) {
    window->Command1->click();

    struct Bytes {
        std::uint32_t offset; // from the start of the area
        std::vector<std::uint8_t> bytes;
    } const written[] = {
        {0x08, {0xCD, 0xAB}},                         // 16-bit, low byte first
        {0x10, {0xEF}},                               // 8-bit: only the low byte
        {0x18, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}}, // step 2
        {0x28, {0x78, 0x56}},                         // step 4: the bytes between stay
        {0x2C, {0x78, 0x56}},
        {0x30, {0x78, 0x56}},
    };
    std::vector<std::uint8_t> expected = pattern;
    for (const Bytes& w : written)
        std::copy(w.bytes.begin(), w.bytes.end(), expected.begin() + w.offset);
    EXPECT_EQ(read(at(kArea), kAreaSize), expected);
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(CodeOnE2E, WithoutAnEmulatorNameWritesNothing) {
    window->Text4->setText(QString());
    window->Command1->click();
    EXPECT_EQ(read(at(kArea), kAreaSize), pattern);
    EXPECT_TRUE(prompter.calls.empty());
}

// A condition guards the code after it: Code ON reads the stand-in's byte when it reaches it.
TEST_F(CodeWriteTest, CodeOnWritesAGuardedCodeOnlyWhenItsConditionHolds) {
    constexpr std::uint32_t kFlag = standin::kScratchOffset + 0x80;
    window->engine().append(CodeList::Normal,
                            {codeLine("D0", kFlag, "1234"), codeLine("80", kFlag + 2, "ABCD"),
                             codeLine("30", kFlag + 4, "0077")});
    struct Case {
        const char* label;
        std::vector<std::uint8_t> flag;
        std::vector<std::uint8_t> guarded;
    } const cases[] = {
        {"condition false", {0x35, 0x12}, {0x00, 0x00}},
        {"condition true", {0x34, 0x12}, {0xCD, 0xAB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write(at(kFlag), {c.flag[0], c.flag[1], 0, 0, 0});
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        EXPECT_EQ(read(at(kFlag + 2), 2), c.guarded);
        EXPECT_EQ(read(at(kFlag + 4), 1), std::vector<std::uint8_t>{0x77}) << "not guarded";
    }
}

// ---- An emulator under any name ---------------------------------------------------------

TEST_F(StandInFormsTest, CodesReachAProcessChosenUnderAnotherImageName) {
    // The stand-in copied under a name that is neither of the two old emulator names.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path copy = folder.filePath(QStringLiteral("psx emu: v2")).toStdString();
    std::filesystem::copy_file(StandIn::executable(StandIn::Image::Tnkxfs), copy);
    fm_Search2* window = attach(StandIn::Image::Tnkxfs, {}, StandIn::Host::Native, copy.string());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Text4->text(), QStringLiteral("psx emu: v2"));
    EXPECT_EQ(window->Text1->text(), Hex8(at(standin::kTableOffset)));

    write(at(standin::kScratchOffset), {0, 0});
    window->engine().appendLine(CodeList::Normal, codeLine("80", standin::kScratchOffset, "BEEF"));
    window->Command1->click();
    EXPECT_EQ(read(at(standin::kScratchOffset), 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_TRUE(prompter.calls.empty());
}

// ---- Two emulators of one name ---------------------------------------------------------

TEST_F(StandInFormsTest, CodesLandInTheAttachedOfTwoEmulatorsOfOneName) {
    // Guards against writes going to the first process of the emulator's name, at an address
    // computed from the attached one's RAM.
    StandIn other(StandIn::Image::Tnkxfs); // started first
    fm_Search2* window = attach();         // the one the user picks, started second
    ASSERT_NE(window, nullptr);
    if (firstPidNamed(StandIn::imageName(StandIn::Image::Tnkxfs)) == standIn->pid())
        GTEST_SKIP() << "the attached stand-in comes first in the process list: the two cannot "
                        "be told apart by the order";
    const platform::Handle otherHandle =
        api.openProcess(platform::kProcessAllAccess, false, other.pid());
    ASSERT_NE(otherHandle, 0);
    const auto readOther = [&](std::uint32_t offset) {
        std::vector<std::uint8_t> bytes(2);
        bytes.resize(api.readMemory(otherHandle, other.ram() + offset, bytes.data(), 2));
        return bytes;
    };
    const std::vector<std::uint8_t> otherBefore = readOther(standin::kScratchOffset);

    // Code ON.
    window->engine().appendLine(CodeList::Normal, codeLine("80", standin::kScratchOffset, "BEEF"));
    window->Command1->click();
    EXPECT_EQ(read(at(standin::kScratchOffset), 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(readOther(standin::kScratchOffset), otherBefore);

    // Automatic update: the attached one's hit points are held, the other's keep falling.
    window->engine().appendLine(CodeList::Automatic,
                                codeLine("80", standin::kHitPointsOffset, "1234"));
    window->Check1->click();
    runEventLoop(300);
    const std::uint16_t hitPoints = read16(standin::kHitPointsOffset);
    window->Check1->click();
    EXPECT_TRUE(hitPoints <= 0x1234 && hitPoints >= 0x1234 - 2) << hitPoints;
    const std::vector<std::uint8_t> otherHitPoints = readOther(standin::kHitPointsOffset);
    ASSERT_EQ(otherHitPoints.size(), 2u);
    EXPECT_LT(otherHitPoints[0] | otherHitPoints[1] << 8, standin::kHitPointsMax);
    EXPECT_NE(otherHitPoints[0] | otherHitPoints[1] << 8, 0x1234);
    api.closeHandle(otherHandle);
}

// ---- Automatic and fast update ---------------------------------------------------------

/// The hit points, which the game lowers on every tick, as an automatic code.
class UpdateE2E : public CodeWriteTest {
protected:
    static constexpr std::uint16_t kCheat = 0x1234;

    void SetUp() override {
        CodeWriteTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        api.watch(at(standin::kHitPointsOffset), at(standin::kTimerOffset));
        const QString line = codeLine("80", standin::kHitPointsOffset, "1234");
        window->engine().appendLine(CodeList::Normal, line);
        window->List1->item(0)->setSelected(true);
        window->Command[1]->click();
        ASSERT_EQ(window->List1->count(), 0);
        ASSERT_EQ(window->List4->count(), 1);
        ASSERT_EQ(window->List4->item(0)->text(), line);
        gameTimerAtStart = read16(standin::kTimerOffset);
        window->Check1->click();
        ASSERT_TRUE(window->Check1->isChecked());
    }

    /// Samples the hit points every few milliseconds while `when` holds.
    void sampleWhile(QTimer& sampler, std::function<bool()> when) {
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, [this, when] {
            if (when())
                samples.push_back(read16(standin::kHitPointsOffset));
        });
        sampler.start();
    }

    /// The code was still being written when the run ended: its last write began at most two
    /// game ticks earlier (a busy machine may stall the event loop past one), and the hit points
    /// hold the cheat value less what the game took since. Exact in the usual case, when the game
    /// has not ticked since the last write.
    void expectPinned() {
        ASSERT_TRUE(api.timerBeforeLastWrite) << "the code was never written";
        const std::uint16_t hitPoints = read16(standin::kHitPointsOffset);
        const int ticks = ticksBetween(*api.timerBeforeLastWrite, read16(standin::kTimerOffset));
        EXPECT_LE(ticks, 2) << "game ticks since the last write";
        EXPECT_TRUE(hitPoints <= kCheat && kCheat - hitPoints <= ticks)
            << "hit points " << hitPoints << ", cheat " << kCheat << ", game ticks since " << ticks;
        EXPECT_NE(std::count(samples.begin(), samples.end(), kCheat), 0)
            << samples.size() << " samples, none at the cheat value";
        EXPECT_NE(read16(standin::kTimerOffset), gameTimerAtStart) << "the game did not tick";
    }

    std::uint16_t gameTimerAtStart = 0;
    std::vector<std::uint16_t> samples;
};

TEST_F(UpdateE2E, AutomaticUpdateKeepsTheValue) {
    QTimer sampler;
    sampleWhile(sampler, [] { return true; });
    runEventLoop(1000);
    sampler.stop();
    expectPinned();
}

TEST_F(UpdateE2E, FastUpdateKeepsTheValueUntilAutomaticUpdateIsCleared) {
    QTimer sampler;
    sampleWhile(sampler, [this] { return window->fastLoopRunning(); });
    QEventLoop loop;
    bool ranFast = false;
    bool timedOut = false;
    QObject scope; // cancels the single shots below when the test ends
    // Check2's handler runs the fast loop, whose yields run everything else until it ends.
    QTimer::singleShot(0, &scope, [&] {
        window->Check2->click();
        loop.quit();
    });
    QTimer::singleShot(1000, &scope, [&] {
        ranFast = window->fastLoopRunning() && window->Timer2->isTicking();
        window->Check1->click();
    });
    QTimer::singleShot(10000, &scope, [&] {
        timedOut = true; // clearing Check1 did not end the loop: closing ends it
        window->close();
    });
    loop.exec();
    sampler.stop();

    EXPECT_TRUE(ranFast);
    EXPECT_FALSE(timedOut);
    expectPinned();
    // Idle again.
    EXPECT_FALSE(window->fastLoopRunning());
    EXPECT_FALSE(window->Check1->isChecked());
    EXPECT_FALSE(window->Check2->isChecked());
    EXPECT_FALSE(window->Check2->isEnabled());
    EXPECT_TRUE(window->Timer1->isTicking());
    EXPECT_FALSE(window->Timer2->isTicking());
    for (QWidget* editable : std::initializer_list<QWidget*>{
             window->List4, window->Text7, window->Command[0], window->Command[1]})
        EXPECT_TRUE(editable->isEnabled()) << editable->objectName().toStdString();
}

TEST_F(UpdateE2E, ClosingTheWindowEndsTheFastLoopAndItsWrites) {
    QEventLoop loop;
    bool ranFast = false;
    bool returned = false;
    bool timedOut = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        window->Check2->click();
        returned = true;
        loop.quit();
    });
    QTimer::singleShot(300, &scope, [&] {
        ranFast = window->fastLoopRunning();
        window->close();
    });
    QTimer::singleShot(10000, &scope, [&] {
        timedOut = true; // closing did not end the loop: clearing Check1 ends it
        window->Check1->setChecked(false);
    });
    loop.exec();

    EXPECT_TRUE(ranFast);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(window->fastLoopRunning());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Timer1->isTicking());
    EXPECT_FALSE(window->Timer2->isTicking());

    // Nothing writes any more: after a few game ticks the hit points have fallen.
    ASSERT_TRUE(api.timerBeforeLastWrite) << "the code was never written";
    const std::uint16_t lastWrite = *api.timerBeforeLastWrite;
    for (int i = 0; i < 500 && ticksBetween(lastWrite, read16(standin::kTimerOffset)) < 4; ++i)
        runEventLoop(10);
    EXPECT_EQ(*api.timerBeforeLastWrite, lastWrite) << "written after the close";
    EXPECT_LT(read16(standin::kHitPointsOffset), kCheat - 1);
}

} // namespace
} // namespace tobimaru::e2e
