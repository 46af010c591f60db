// Codes written into the stand-in by the main window: once with "Code ON", and over and over by
// the automatic and fast update while the stand-in's game keeps changing the value.

#include "../ui/form_input.h"
#include "standin_forms.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>

#include <signal.h>

namespace tobimaru::e2e {
namespace {

using ui::testing::clickBox;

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

    /// Runs the event loop until the bytes at console offset `offset` read `bytes`, for up to
    /// about five seconds; true when they did.
    bool waitForBytes(std::uint32_t offset, const std::vector<std::uint8_t>& bytes) {
        for (int i = 0; i < 500 && read(at(offset), bytes.size()) != bytes; ++i)
            QTest::qWait(10);
        return read(at(offset), bytes.size()) == bytes;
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

// ---- Code types --------------------------------------------------------------------------

/// The stand-in's scratch area the code-type tests write, away from the other tests' offsets.
constexpr std::uint32_t kTypes = standin::kScratchOffset + 0x400;
constexpr std::size_t kTypesSize = 0x24;
constexpr std::uint8_t kUntouched = 0x99;

/// A code line at an offset from kTypes.
QString typeLine(const char* type, std::uint32_t offset, const char* value) {
    return codeLine(type, kTypes + offset, value);
}

/// The area's bytes: `bytes` from its start, the rest kUntouched.
std::vector<std::uint8_t> area(std::vector<std::uint8_t> bytes) {
    bytes.resize(kTypesSize, kUntouched);
    return bytes;
}

struct TypeCase {
    const char* label;
    std::vector<std::uint8_t> before; ///< from kTypes, the rest kUntouched
    QStringList lines;
    std::vector<std::uint8_t> after; ///< from kTypes after one Code ON, the rest kUntouched
    const char* refused = nullptr;   ///< the line the status line names; nullptr: none
};

// Each code type as one click on Code ON applies it to the stand-in; conditions and blocks read
// the bytes the case puts there first.
TEST_F(CodeWriteTest, CodeOnAppliesEachCodeType) {
    const QString d4 = typeLine("D4", 0, "FFFF");
    const QString f1 = typeLine("1F", 0, "1234");
    const QString a5 = typeLine("A5", 0, "1234");
    const QStringList chain{typeLine("D0", 0, "1234"), typeLine("E1", 2, "0056"),
                            typeLine("80", 4, "ABCD")};
    const QStringList block{typeLine("C0", 0, "1234"), typeLine("80", 2, "ABCD"), "00000000 FFFF",
                            typeLine("80", 4, "1111")};
    const TypeCase cases[] = {
        {"a chain that holds", {0x34, 0x12, 0x57}, chain, {0x34, 0x12, 0x57, 0x99, 0xCD, 0xAB}},
        {"a chain whose 16-bit condition fails", {0x35, 0x12, 0x57}, chain, {0x35, 0x12, 0x57}},
        {"a chain whose 8-bit condition fails", {0x34, 0x12, 0x56}, chain, {0x34, 0x12, 0x56}},
        {"a slide with a value step",
         {},
         {"50000304 0002", typeLine("80", 0, "0010")},
         {0x10, 0x00, 0x99, 0x99, 0x12, 0x00, 0x99, 0x99, 0x14, 0x00}},
        {"a slide of 8-bit values wraps in its byte",
         {},
         {"50000402 0011", typeLine("30", 0, "00F0")},
         {0xF0, 0x99, 0x01, 0x99, 0x12, 0x99, 0x23, 0x99}},
        {"a copy",
         {1, 2, 3, 4, 5},
         {typeLine("C2", 0, "0005"), typeLine("80", 8, "0000")},
         {1, 2, 3, 4, 5, 0x99, 0x99, 0x99, 1, 2, 3, 4, 5}},
        {"a block that holds", {0x34, 0x12}, block, {0x34, 0x12, 0xCD, 0xAB, 0x11, 0x11}},
        {"a block that fails ends at its end line",
         {0x35, 0x12},
         block,
         {0x35, 0x12, 0x99, 0x99, 0x11, 0x11}},
        {"a block that fails without an end line runs to the end of the list",
         {0x35, 0x12},
         {block[0], block[1], block[3]},
         {0x35, 0x12}},
        {"a 32-bit write", {}, {typeLine("90", 0, "12345678")}, {0x78, 0x56, 0x34, 0x12}},
        {"Code ON holds nothing back for a delay",
         {},
         {"C1000000 FFFF", typeLine("80", 0, "ABCD")},
         {0xCD, 0xAB}},
        {"a button condition guards its code as one that fails",
         {},
         {d4, typeLine("80", 2, "ABCD"), typeLine("80", 4, "1111")},
         {0x99, 0x99, 0x99, 0x99, 0x11, 0x11},
         "D4100400 FFFF"},
        {"a scratch-pad line writes nothing",
         {},
         {f1, typeLine("80", 4, "1111")},
         {0x99, 0x99, 0x99, 0x99, 0x11, 0x11},
         "1F100400 1234"},
        {"an A5 line writes nothing",
         {},
         {a5, typeLine("80", 4, "1111")},
         {0x99, 0x99, 0x99, 0x99, 0x11, 0x11},
         "A5100400 1234"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTest::mouseClick(window->Command3, Qt::LeftButton); // List Clear
        ASSERT_EQ(window->List1->count(), 0);
        write(at(kTypes), area(c.before));
        window->engine().append(CodeList::Normal, c.lines);
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        EXPECT_EQ(read(at(kTypes), kTypesSize), area(c.after));
        if (c.refused) {
            EXPECT_TRUE(window->lbl_Status->isVisibleTo(window));
            EXPECT_TRUE(window->lbl_Status->text().contains(QLatin1String(c.refused)))
                << window->lbl_Status->text().toStdString();
        } else {
            EXPECT_FALSE(window->lbl_Status->isVisibleTo(window))
                << window->lbl_Status->text().toStdString();
        }
    }
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(CodeWriteTest, CodeOnAddsAndSubtractsOncePerClickWrappingAtTheirWidth) {
    write(at(kTypes), area({0xFE, 0xFF, 0x01, 0x00, 0xFE, 0x02}));
    window->engine().append(CodeList::Normal,
                            {typeLine("10", 0, "0003"), typeLine("11", 2, "0003"),
                             typeLine("20", 4, "0003"), typeLine("21", 5, "0003")});
    const std::vector<std::uint8_t> afterClicks[] = {
        area({0x01, 0x00, 0xFE, 0xFF, 0x01, 0xFF}),
        area({0x04, 0x00, 0xFB, 0xFF, 0x04, 0xFC}),
    };
    for (const std::vector<std::uint8_t>& expected : afterClicks) {
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        EXPECT_EQ(read(at(kTypes), kTypesSize), expected);
    }
}

constexpr std::uint32_t kLastCode = 0x20;

/// Codes of most types in one list, for the automatic and fast update. Its last code is written
/// last in each pass, so once it lands the pass has taken every code before it.
const QStringList& eachPassLines() {
    static const QStringList lines{
        // A chain that holds, and the code it guards.
        typeLine("D0", 0x00, "1234"),
        typeLine("E1", 0x02, "0056"),
        typeLine("80", 0x04, "ABCD"),
        // A block that fails: its code is passed over, the one after its end line is written.
        typeLine("C0", 0x06, "1234"),
        typeLine("80", 0x08, "1111"),
        "00000000 FFFF",
        typeLine("80", 0x0A, "2222"),
        // A copy of three bytes, and a 32-bit write.
        typeLine("C2", 0x0C, "0003"),
        typeLine("80", 0x10, "0000"),
        typeLine("90", 0x14, "12345678"),
        // A slide: the automatic modes pass it over.
        "50000202 0000",
        typeLine("80", 0x18, "5555"),
        // Refused: the button condition guards its code as one that fails; 1F writes nothing.
        typeLine("D4", 0x00, "0000"),
        typeLine("80", 0x1C, "7777"),
        typeLine("1F", 0x1E, "1234"),
        // The last code.
        typeLine("80", kLastCode, "3333"),
    };
    return lines;
}
const std::vector<std::uint8_t> kEachPassBefore =
    area({0x34, 0x12, 0x57, 0x99, 0x99, 0x99, 0x35, 0x12, 0x99, 0x99, 0x99, 0x99, 0x01, 0x02});
const std::vector<std::uint8_t> kEachPassAfter =
    area({0x34, 0x12, 0x57, 0x99, 0xCD, 0xAB, 0x35, 0x12, 0x99, 0x99, 0x22, 0x22,
          0x01, 0x02, 0x99, 0x99, 0x01, 0x02, 0x99, 0x99, 0x78, 0x56, 0x34, 0x12,
          0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x33, 0x33});
const std::vector<std::uint8_t> kLastCodeBytes{0x33, 0x33};
const QString kFirstRefused = QStringLiteral("D4100400 0000");

TEST_F(CodeWriteTest, AutomaticUpdateAppliesTheCodeTypesEachPass) {
    write(at(kTypes), kEachPassBefore);
    window->engine().append(CodeList::Automatic, eachPassLines());
    clickBox(window->Check1);
    ASSERT_TRUE(window->Check1->isChecked());
    ASSERT_TRUE(waitForBytes(kTypes + kLastCode, kLastCodeBytes)) << "no pass reached the end";
    EXPECT_EQ(read(at(kTypes), kTypesSize), kEachPassAfter);
    EXPECT_TRUE(window->lbl_Status->isVisibleTo(window));
    EXPECT_TRUE(window->lbl_Status->text().contains(kFirstRefused))
        << window->lbl_Status->text().toStdString();

    // Each pass reads the chain again: with its 8-bit condition failing, the next pass writes the
    // last code but not the chain's.
    write(at(kTypes + 2), {0x56});
    write(at(kTypes + 4), {kUntouched, kUntouched});
    write(at(kTypes + kLastCode), {kUntouched, kUntouched});
    ASSERT_TRUE(waitForBytes(kTypes + kLastCode, kLastCodeBytes));
    EXPECT_EQ(read(at(kTypes + 4), 2), (std::vector<std::uint8_t>{kUntouched, kUntouched}));

    clickBox(window->Check1);
    EXPECT_FALSE(window->Check1->isChecked());
}

TEST_F(CodeWriteTest, FastUpdateAppliesTheCodeTypesEachPass) {
    window->engine().append(CodeList::Automatic, eachPassLines());
    clickBox(window->Check1);
    ASSERT_TRUE(window->Check1->isChecked());

    enum class Phase { Starting, Running, Done } phase = Phase::Starting;
    std::vector<std::uint8_t> written;
    QStringList fastList;
    QString status;
    bool timedOut = false;
    QEventLoop loop;
    QObject scope; // cancels the timers below when the test ends
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
        if (phase == Phase::Starting && window->fastLoopRunning()) {
            // Timer1 stands still while the fast loop runs: from here on only the loop writes.
            write(at(kTypes), kEachPassBefore);
            phase = Phase::Running;
        } else if (phase == Phase::Running &&
                   read(at(kTypes + kLastCode), kLastCodeBytes.size()) == kLastCodeBytes) {
            written = read(at(kTypes), kTypesSize);
            fastList = ui::testing::lines(window->List[0]);
            status = window->lbl_Status->text();
            phase = Phase::Done;
            clickBox(window->Check1); // ends the fast loop
        }
    });
    poll.start();
    // Check2's handler runs the fast loop, whose yields run the poll, until Check1 is cleared.
    QTimer::singleShot(0, &scope, [&] {
        clickBox(window->Check2);
        loop.quit();
    });
    QTimer::singleShot(10000, &scope, [&] {
        timedOut = true; // closing ends the loop
        window->close();
    });
    loop.exec();
    poll.stop();

    EXPECT_FALSE(timedOut);
    ASSERT_EQ(phase, Phase::Done) << "the fast loop never wrote the last code";
    EXPECT_EQ(written, kEachPassAfter);
    EXPECT_TRUE(status.contains(kFirstRefused)) << status.toStdString();
    // The fast work list names the refused lines by number (the D4 line and the 1F line).
    EXPECT_TRUE(fastList.contains(QStringLiteral("not applied: line 13")))
        << fastList.join(u'|').toStdString();
    EXPECT_TRUE(fastList.contains(QStringLiteral("not applied: line 15")));
    EXPECT_FALSE(window->fastLoopRunning());
    EXPECT_FALSE(window->Check1->isChecked());
}

// A C1 delay holds the codes after it back from the first pass after the automatic update is
// switched on, each time it is.
TEST_F(CodeWriteTest, AutomaticUpdateHoldsTheCodesAfterADelayBackFromSwitchingOn) {
    constexpr std::uint32_t kEarly = kTypes;    // before the delay
    constexpr std::uint32_t kLate = kTypes + 2; // after it
    const std::vector<std::uint8_t> lateBytes{0x22, 0x22};
    window->engine().append(CodeList::Automatic, {typeLine("80", 0, "1111"),
                                                  "C1000000 0050", // 80 units: 400 ms
                                                  typeLine("80", 2, "2222")});
    int earlyWrites = 0;
    std::optional<int> earlyWritesBeforeLate;
    std::vector<std::uint8_t> lateAtSecondPass;
    api.onWrite = [&](platform::RemoteAddress address, std::size_t) {
        if (address == at(kEarly)) {
            // The second pass begins: the first one has ended.
            if (++earlyWrites == 2)
                lateAtSecondPass = read(at(kLate), 2);
        } else if (address == at(kLate) && !earlyWritesBeforeLate) {
            earlyWritesBeforeLate = earlyWrites;
        }
    };
    for (const char* round : {"switched on", "switched on again"}) {
        SCOPED_TRACE(round);
        write(at(kTypes), {0, 0, 0, 0});
        earlyWrites = 0;
        earlyWritesBeforeLate.reset();
        lateAtSecondPass.clear();
        clickBox(window->Check1);
        ASSERT_TRUE(window->Check1->isChecked());
        EXPECT_TRUE(waitForBytes(kLate, lateBytes)) << "the delayed code never landed";
        EXPECT_EQ(read(at(kEarly), 2), (std::vector<std::uint8_t>{0x11, 0x11}));
        EXPECT_EQ(lateAtSecondPass, (std::vector<std::uint8_t>{0, 0}))
            << "written in the first pass";
        ASSERT_TRUE(earlyWritesBeforeLate);
        EXPECT_GE(*earlyWritesBeforeLate, 2) << "the first pass wrote the delayed code";
        clickBox(window->Check1);
        ASSERT_FALSE(window->Check1->isChecked());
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
