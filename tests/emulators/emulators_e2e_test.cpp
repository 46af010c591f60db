// The windows against real emulators running our test program, driven through clicks and typing
// as a user does: the picker lists the emulator among the known ones, the start-up finds its
// console RAM, a code written once and codes held by the automatic and fast update reach the
// program, the dump shows its marker text, the pattern search finds it and the comparison search
// follows the program's falling hit points.

#include "../ui/form_input.h"
#include "emulator_run.h"
#include "platform/process_api.h"
#include "process/conversions.h"
#include "process/known_emulators.h"
#include "process/prompter.h"
#include "test_program_layout.h"
#include "ui/application.h"
#include "ui/fm_Search2.h"
#include "ui/frm_Dump.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Process.h"
#include "ui/frm_Search.h"
#include "ui/launch_dialog.h"
#include "viewer/dump_cursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>

namespace tobimaru::test {

/// Names the emulator in test output, where GoogleTest would print the enum's bytes.
void PrintTo(Emulator kind, std::ostream* out) {
    *out << EmulatorRun::displayName(kind);
}

namespace {

using ui::fm_Search2;
using ui::testing::clickBox;
using ui::testing::clickLine;

/// Runs the event loop for about `milliseconds`.
void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Runs the event loop until `condition` holds, at most `milliseconds`; returns whether it held.
bool eventually(const std::function<bool()>& condition, int milliseconds = 5000) {
    for (int waited = 0; !condition(); waited += 10) {
        if (waited >= milliseconds)
            return false;
        runEventLoop(10);
    }
    return true;
}

/// Hit points held by a code: the value written, or one less when the program took a hit point
/// between two writes.
bool held(std::uint16_t hitPoints, std::uint16_t cheat) {
    return hitPoints == cheat || hitPoints + 1 == cheat;
}

class EmulatorFormsTest : public ::testing::TestWithParam<Emulator> {
protected:
    void SetUp() override {
        std::string why;
        if (!EmulatorRun::available(GetParam(), why))
            GTEST_SKIP() << EmulatorRun::displayName(GetParam()) << " is not available: " << why;
        ASSERT_TRUE(QFile::exists(kEmulatorList)) << kEmulatorList.toStdString();
        run = std::make_unique<EmulatorRun>(GetParam());
        app = std::make_unique<ui::Application>(*api, prompter,
                                                [] { QCoreApplication::processEvents(); });
        app->context.emulatorListFile = kEmulatorList;
    }
    /// The application ends before its emulator.
    void TearDown() override {
        app.reset();
        run.reset();
    }

    /// The emulator's picker line.
    QString line() const {
        return Hex8(run->pid()) + QChar(':') + EmulatorRun::imageName(GetParam());
    }
    /// Process address of a console RAM offset.
    WideAdrs at(std::uint32_t offset) const {
        return static_cast<WideAdrs>(run->ramAddress() + offset);
    }

    /// Replaces the code box's text by typing `code`, then "Add to List".
    void addCode(fm_Search2& window, const char* code) {
        QTest::mouseClick(window.Text2, Qt::LeftButton);
        QTest::keyClick(window.Text2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window.Text2, QString::fromLatin1(code));
        ASSERT_EQ(window.Text2->text(), QString::fromLatin1(code));
        QTest::mouseClick(window.Command2, Qt::LeftButton);
    }

    /// The main window's own "ini" folder's copy of the known emulator names.
    inline static const QString kEmulatorList =
        QStringLiteral(TOBIMARU_INI_FOLDER "/") + QString::fromLatin1(kEmulatorListFileName);
    std::unique_ptr<platform::ProcessApi> api = platform::createNativeProcessApi();
    RecordingPrompter prompter;
    std::unique_ptr<EmulatorRun> run;
    std::unique_ptr<ui::Application> app;
};

TEST_P(EmulatorFormsTest, AttachesFindsTheRamAndEveryWindowWorksOnIt) {
    // The picker: the emulator's line in bold among the known emulators, which come first.
    ui::frm_Process& picker = app->startPicker();
    QListWidget* list = picker.lst_Process;
    const QList<QListWidgetItem*> items = list->findItems(line(), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << line().toStdString() << " is not listed once";
    EXPECT_TRUE(items.front()->font().bold());
    for (int row = 0; row < list->row(items.front()); ++row)
        EXPECT_TRUE(list->item(row)->font().bold())
            << list->item(row)->text().toStdString() << " is listed before the emulator";
    ASSERT_TRUE(clickLine(list, line()));
    QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
    fm_Search2* window = app->mainWindow();
    ASSERT_NE(window, nullptr) << "OK did not open the main window";

    // The start-up found the RAM: the base field shows where its kernel table starts.
    EXPECT_EQ(window->Text4->text(), EmulatorRun::imageName(GetParam()));
    ASSERT_EQ(window->Text1->text(), HexAdrs(at(emutest::kKernelTableOffset)))
        << "the emulator's RAM lies at " << HexAdrs(at(0)).toStdString();
    EXPECT_TRUE(prompter.calls.empty());

    {
        SCOPED_TRACE("Code ON: the program answers the written input");
        addCode(*window, "800F0040 1234");
        ASSERT_EQ(window->List1->count(), 1);
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        EXPECT_TRUE(eventually([&] { return run->readRam32(emutest::kReactionOffset) == 0x1235; }))
            << "reaction " << run->readRam32(emutest::kReactionOffset);
    }

    // The hit points as the one automatic code.
    constexpr std::uint16_t kCheat = 0x0309;
    QTest::mouseClick(window->Command3, Qt::LeftButton);
    addCode(*window, "800F0030 0309");
    ASSERT_TRUE(clickLine(window->List1, QStringLiteral("800F0030 0309")));
    QTest::mouseClick(window->Command[1], Qt::LeftButton);
    ASSERT_EQ(window->List4->count(), 1);
    const auto hitPoints = [&] { return run->readRam16(emutest::kHitPointsOffset); };
    {
        SCOPED_TRACE("automatic update holds the hit points");
        clickBox(window->Check1);
        ASSERT_TRUE(window->Check1->isChecked());
        runEventLoop(300);
        const std::uint16_t first = hitPoints();
        runEventLoop(300);
        const std::uint16_t second = hitPoints();
        EXPECT_TRUE(held(first, kCheat) && held(second, kCheat)) << first << ", " << second;

        // Switched off, the program lowers them again.
        clickBox(window->Check1);
        EXPECT_TRUE(eventually([&] { return hitPoints() + 2 < kCheat; }))
            << "still " << hitPoints() << " after automatic update was switched off";
    }
    {
        SCOPED_TRACE("fast update holds the hit points");
        clickBox(window->Check1);
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        bool ranFast = false;
        bool timedOut = false;
        QEventLoop loop;
        QObject scope; // cancels the single shots below when the test ends
        // Check2's click runs the fast loop, whose yields run everything else until it ends.
        QTimer::singleShot(0, &scope, [&] {
            clickBox(window->Check2);
            loop.quit();
        });
        QTimer::singleShot(300, &scope, [&] { first = hitPoints(); });
        QTimer::singleShot(600, &scope, [&] {
            second = hitPoints();
            ranFast = window->fastLoopRunning() && !window->Timer1->isTicking();
            clickBox(window->Check1);
        });
        QTimer::singleShot(10000, &scope, [&] {
            timedOut = true; // clearing Check1 did not end the loop: closing ends it
            window->close();
        });
        loop.exec();
        EXPECT_TRUE(ranFast);
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(held(first, kCheat) && held(second, kCheat)) << first << ", " << second;
    }

    // The dump, opened from the main window's menu and attached through its own picker, at the
    // marker.
    window->m11->trigger();
    ui::frm_Dump* dump = app->dumpWindow();
    ASSERT_NE(dump, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dump));
    ASSERT_TRUE(ui::testing::chooseInDumpPicker(*dump, line()));
    const WideAdrs marker = at(emutest::kMarkerOffset);
    {
        SCOPED_TRACE("the dump shows the marker");
        prompter.calls.clear();
        prompter.inputs.push_back(HexAdrs(marker));
        dump->Menu_AdrsJump->trigger();
        // The view starts at the line that holds the address; the text may run on to the next.
        const WideAdrs top = app->dump.DumpAdrs;
        const int perLine = dump->view().BytesPerLine;
        if (top <= marker && marker < top + perLine) {
            QString characters;
            for (int y = 0; y < 3; ++y)
                characters += dump->view().lineText(y).mid(HexAdrs(top).size() + 4 + 3 * perLine);
            EXPECT_TRUE(characters.mid(static_cast<int>(marker - top))
                            .startsWith(QString::fromLatin1(emutest::kMarker)))
                << characters.toStdString();
        } else {
            ADD_FAILURE() << "the view starts at " << HexAdrs(top).toStdString() << ": "
                          << dump->view().lineText(0).toStdString();
        }
        for (const RecordingPrompter::Call& call : prompter.calls)
            EXPECT_TRUE(call.title == viewer::kJumpTitle)
                << "message " << call.text.toStdString() << " (" << call.title.toStdString() << ")";
    }
    {
        SCOPED_TRACE("the pattern search finds the marker in the RAM");
        dump->Menu_Search->trigger();
        ui::frm_Search* search = app->patternSearch();
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(search->txt_StartAdrs->text(), HexNoPad(at(0)));
        QTest::mouseClick(search->txt_Data, Qt::LeftButton);
        QTest::keyClicks(search->txt_Data, QString::fromLatin1(emutest::kMarker));
        QTest::mouseClick(search->opt_Type[0], Qt::LeftButton);
        QTest::mouseClick(search->btn_Start, Qt::LeftButton);
        const QStringList found = ui::testing::lines(search->lst_Adrs);
        EXPECT_TRUE(found.contains(HexAdrs(marker))) << found.join(QChar(' ')).toStdString();
    }
    {
        SCOPED_TRACE("the comparison search, opened from the pattern search, finds the hit points");
        app->patternSearch()->mpar->trigger();
        ui::frm_PAR* compare = app->comparisonSearch();
        ASSERT_NE(compare, nullptr);
        ASSERT_TRUE(compare->isVisible());
        EXPECT_EQ(compare->txt_Adrs[0]->text(), HexNoPad(at(0)));
        // The range ends where the RAM does.
        QLineEdit* end = compare->txt_Adrs[1];
        QTest::mouseClick(end, Qt::LeftButton);
        QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(end, HexNoPad(at(emutest::kRamSize - 1)));
        ASSERT_EQ(end->text(), HexNoPad(at(emutest::kRamSize - 1)));

        // Hit points whose low byte has room to fall through every pass without wrapping to FF.
        run->writeRam16(emutest::kHitPointsOffset, 0x02F0);
        prompter.calls.clear();
        QTest::mouseClick(compare->btn_Start, Qt::LeftButton);
        ASSERT_TRUE(compare->btn_Search[2]->isEnabled()) << "the initial snapshot was not taken";
        std::vector<long long> counts;
        for (int pass = 0; pass < 3; ++pass) {
            const std::uint16_t before = hitPoints();
            ASSERT_TRUE(eventually([&] { return hitPoints() < before; }))
                << "the hit points stay at " << before;
            QTest::mouseClick(compare->btn_Search[2], Qt::LeftButton);
            counts.push_back(compare->txt_Count->text().toLongLong());
        }
        EXPECT_LT(counts.front(), static_cast<long long>(emutest::kRamSize));
        EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()))
            << ::testing::PrintToString(counts);
        ASSERT_EQ(prompter.calls.size(), 1u) << "only the question before the snapshot";

        QTest::mouseClick(compare->btn_Disp, Qt::LeftButton);
        const QAbstractItemModel* list = compare->lsv_Adrs->model();
        const QModelIndexList rows =
            list->match(list->index(0, 0), Qt::DisplayRole, HexAdrs(at(emutest::kHitPointsOffset)),
                        -1, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << "among " << list->rowCount() << " candidates, counts "
                                  << ::testing::PrintToString(counts);
        // Each pass's column holds the low byte it read, lower than the one before.
        ASSERT_EQ(list->columnCount(), 4);
        const auto text = [&](int column) {
            return list->index(rows.front().row(), column).data().toString();
        };
        for (int column = 2; column < 4; ++column)
            EXPECT_LT(text(column).toUInt(nullptr, 16), text(column - 1).toUInt(nullptr, 16))
                << text(column - 1).toStdString() << " then " << text(column).toStdString();
    }
}

/// Sets environment variables for a scope, and puts the old values back at its end.
class EnvironmentOverride {
public:
    explicit EnvironmentOverride(std::vector<std::pair<const char*, QByteArray>> values) {
        for (auto& [name, value] : values) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qputenv(name, value);
        }
    }
    ~EnvironmentOverride() {
        for (const Saved& s : saved_)
            s.set ? (void)qputenv(s.name, s.value) : (void)qunsetenv(s.name);
    }

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// Started from the picker, as a player without root starts it: Mednafen on the test program, in
// a home folder of the run's own; then attached with OK and reached by Code ON.
TEST(EmulatorFromThePicker, MednafenStartedFromThePickerIsAttachedAndReachedByCodeOn) {
    std::string why;
    if (!EmulatorRun::available(Emulator::Mednafen, why))
        GTEST_SKIP() << "Mednafen is not available: " << why;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The started emulator inherits this environment: its home, and SDL without a display.
    const QByteArray homePath = QFile::encodeName(home.path());
    EnvironmentOverride environment({{"MEDNAFEN_HOME", homePath},
                                     {"HOME", homePath},
                                     {"SDL_VIDEODRIVER", "dummy"},
                                     {"SDL_AUDIODRIVER", "dummy"}});
    // Where Debian puts it, which root's search path often lacks.
    QString mednafen = QStandardPaths::findExecutable(QStringLiteral("mednafen"));
    if (mednafen.isEmpty())
        mednafen = QStandardPaths::findExecutable(QStringLiteral("mednafen"),
                                                  {QStringLiteral("/usr/games")});
    const QString rom = QString::fromStdString(EmulatorRun::biosRomPath().string());
    const QString arguments =
        QStringLiteral("-sound 0 -video.driver softfb -psx.bios_sanity 0 -psx.bios_jp \"%1\" "
                       "-psx.bios_na \"%1\" -psx.bios_eu \"%1\" \"%2\"")
            .arg(rom, QString::fromStdString(EmulatorRun::programPath().string()));

    auto api = platform::createNativeProcessApi();
    RecordingPrompter prompter;
    ui::Application app(*api, prompter, [] { QCoreApplication::processEvents(); });
    app.context.emulatorListFile = QStringLiteral(TOBIMARU_INI_FOLDER "/emulators.ini");
    app.context.launchSettingsFile = home.filePath(QStringLiteral("launch.ini"));
    ui::frm_Process& picker = app.startPicker();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ui::LaunchDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->txt_Program, mednafen);
        QTest::keyClicks(dialog->txt_Arguments, arguments);
        QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
    });
    QTest::mouseClick(picker.btn_Launch, Qt::LeftButton);
    const platform::ProcessId pid = picker.startedProcess();
    ASSERT_NE(pid, 0u) << (prompter.calls.empty() ? "" : prompter.calls[0].text.toStdString());
    struct Ender {
        platform::ProcessId pid;
        ~Ender() { ::kill(static_cast<pid_t>(pid), SIGTERM); }
    } ender{pid};

    // The program runs once its marker is in the emulator's memory.
    std::vector<std::uint64_t> ram;
    ASSERT_TRUE(eventually(
        [&] {
            ram = EmulatorRun::findRamByMarker(pid);
            return !ram.empty();
        },
        20000))
        << "the test program did not start in the emulator";
    ASSERT_NE(picker.lst_Process->currentItem(), nullptr);
    EXPECT_EQ(picker.lst_Process->currentItem()->text(), Hex8(pid) + QStringLiteral(":mednafen"));

    QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
    fm_Search2* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(app.model.processId(), pid);
    QTest::mouseClick(window->Text2, Qt::LeftButton);
    QTest::keyClick(window->Text2, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->Text2, QStringLiteral("800F0040 1234"));
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    ASSERT_EQ(window->List1->count(), 1) << window->Text2->text().toStdString();
    QTest::mouseClick(window->Command1, Qt::LeftButton);
    const platform::Handle handle = api->openProcess(platform::kProcessAllAccess, false, pid);
    ASSERT_NE(handle, 0);
    std::uint32_t reaction = 0;
    const bool answered = std::any_of(ram.begin(), ram.end(), [&](std::uint64_t copy) {
        return eventually([&] {
            api->readMemory(handle, copy + emutest::kReactionOffset, &reaction, 4);
            return reaction == 0x1235;
        });
    });
    api->closeHandle(handle);
    EXPECT_TRUE(answered) << "the program did not answer the written input: " << reaction;
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorFormsTest, ::testing::ValuesIn(kAllEmulators),
                         [](const ::testing::TestParamInfo<Emulator>& info) {
                             std::string name = EmulatorRun::displayName(info.param);
                             std::erase_if(name, [](char c) {
                                 return !std::isalnum(static_cast<unsigned char>(c));
                             });
                             return name;
                         });

} // namespace
} // namespace tobimaru::test
