/*
 * Drives the two process pickers and the launch dialog on the fake backend, from filling the list
 * to opening the chosen process. Form_Load() takes a process snapshot and fills the list, a line
 * is chosen, and OK opens that process as the target in the model that the pickers share through
 * the application's context. The first picker then opens the main window, while the second just
 * changes the target. Messages go to the recording prompter, where the tests read them. Processes,
 * settings files and failure switches have to be in place before Form_Load(), and cases that need
 * a clean start call reset() and then set their files again.
 */
#include "form_input.h"
#include "forms_fixture.h"
#include "ui/fm_Search2.h"
#include "ui/form_support.h"
#include "ui/frm_Process.h"
#include "ui/launch_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

namespace tobimaru::ui::testing {
namespace {

const QString kSelect = QStringLiteral("ウィンドウ（プロセス）を選択して下さい。");
// Stands alone when no cause is known; otherwise two line breaks and the reason follow it.
const QString kOpenFailed = QStringLiteral("プロセスハンドルの取得に失敗しました。\r"
                                           "残念ながらこのプロセスをいじることは出来ません。");
const QString kPickerTitle = QStringLiteral("プロセスの選択");

class PickerTest : public FormsFixture {
protected:
    // Makes the line current directly, without a click. The line must be there exactly once; if
    // not, the ASSERT leaves this helper and the test goes on with nothing newly selected.
    void selectLine(ProcessPicker& picker, const QString& line) {
        auto items = picker.lst_Process->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << line.toStdString();
        picker.lst_Process->setCurrentItem(items.front());
    }
};

struct ControlPlace {
    const char* name;
    const char* text;
    // In fifteenths of a pixel, so the test divides by 15: a left of 120 is 8 pixels and a width
    // of 2895 is 193.
    int left, top, width, height;
};

TEST_F(PickerTest, BothPickersHaveTheLayoutCaptionsAndTabOrder) {
    constexpr ControlPlace kPlaces[] = {
        {"Label1", "プロセス一覧", 120, 120, 2295, 255},
        {"lst_Process", "", 120, 360, 2895, 1860},
        {"Label2",
         "Bleem!なら、BLEEM.EXE\r\nConnectix VitualGameStation\r\nなら、TNKXFS.DAT "
         "を選択してください",
         120, 2280, 2895, 1095},
        {"btn_OK", "OK", 120, 3000, 1455, 375},
        {"btn_Cancel", "ｷｬﾝｾﾙ", 1560, 3000, 1455, 375},
        {"btn_Refresh", "更新", 120, 3360, 2895, 495},
        {"Label3", "エミュレータを起動", 120, 3960, 2895, 255},
        {"cmb_Emulator", "", 120, 4230, 2055, 330},
        {"btn_Start", "起動", 2220, 4230, 795, 330},
        {"btn_Launch", "プログラムを選んで起動...", 120, 4620, 2895, 375},
    };
    // Only the first picker is given the application as well, since it is the one that opens the
    // main window after OK.
    frm_Process first(app->context, *app);
    frm_Process2 second(app->context);
    struct Expect {
        ProcessPicker* picker;
        QString caption;
        QSize client;
    } pickers[] = {{&first, "選択", {3165 / 15, 5115 / 15}},
                   {&second, "Tobimaru", {3075 / 15, 5280 / 15}}};
    for (const auto& [picker, caption, client] : pickers) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(picker->windowTitle(), caption);
        EXPECT_EQ(picker->size(), client);
        EXPECT_EQ(picker->minimumSize(), picker->maximumSize()) << "fixed dialog";
        EXPECT_FALSE(picker->windowFlags() & Qt::WindowMinMaxButtonsHint);
        for (const ControlPlace& place : kPlaces) {
            SCOPED_TRACE(place.name);
            auto* control = child<QWidget>(picker, place.name);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->geometry(),
                      QRect(place.left / 15, place.top / 15, place.width / 15, place.height / 15));
            const QString text = QString::fromUtf8(place.text);
            // The casts choose what to compare: labels and buttons have their text checked, while
            // the list and the combo box, whose text in the table is empty, are checked for their
            // place alone.
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_EQ(label->text(), text);
            }
            if (auto* button = qobject_cast<QPushButton*>(control)) {
                EXPECT_EQ(button->text(), text);
            }
        }
        EXPECT_EQ(picker->lst_Process->font().family(), QStringLiteral("ＭＳ ゴシック"));
        EXPECT_EQ(picker->lst_Process->font().pointSizeF(), 9.0);

        std::vector<QWidget*> tabOrder;
        // The focus chain is a ring, so the walk starts after the list and ends when it comes back
        // to it; the list itself is therefore not in the result. The test on the parent leaves out
        // widgets that belong inside other controls, such as the view of the combo box.
        for (QWidget* w = picker->lst_Process->nextInFocusChain(); w != picker->lst_Process;
             w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus && w->parent() == picker)
                tabOrder.push_back(w);
        EXPECT_EQ(tabOrder, (std::vector<QWidget*>{picker->btn_Refresh, picker->btn_OK,
                                                   picker->btn_Cancel, picker->cmb_Emulator,
                                                   picker->btn_Start, picker->btn_Launch}));
    }
}

TEST_F(PickerTest, LoadListsEveryProcessAsHexIdAndImageName) {
    api.addProcess(0x12C, "C:\\Program Files\\Connectix\\TNKXFS.DAT");
    api.addProcess(0x80001234, "BLEEM!.EXE");
    // The explicit length of 20 keeps the text after the NUL in the string. The name has to end at
    // the NUL before the path is cut: cutting first would take the part after the last backslash
    // and show after.nul instead of sh.
    api.addProcess(7, std::string("sh\0C:\\junk\\after.nul", 20));
    frm_Process picker(app->context, *app);
    picker.Form_Load();
    // Ids are eight hexadecimal digits with leading zeros, also above 7FFFFFFF, and the lines keep
    // the order in which the processes were added.
    EXPECT_EQ(lines(picker.lst_Process),
              (QStringList{"0000012C:TNKXFS.DAT", "80001234:BLEEM!.EXE", "00000007:sh"}));
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(PickerTest, OkWithoutSelectionAsksForOneAndStaysOpen) {
    api.addProcess(0x12C, "TNKXFS.DAT");
    frm_Process picker(app->context, *app);
    picker.Form_Load();
    picker.show();
    picker.btn_OK->click();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, kSelect);
    EXPECT_EQ(prompter.calls[0].title, kPickerTitle);
    EXPECT_EQ(prompter.calls[0].buttons, Buttons::Ok);
    EXPECT_TRUE(picker.isVisible());
    // Nothing was opened: a target of 0 means that there is none.
    EXPECT_EQ(app->model.TargetProcess(), 0);
    EXPECT_EQ(app->mainWindow(), nullptr);
}

TEST_F(PickerTest, FailedOpenReportsStaysOpenAndLeavesNoTarget) {
    api.addProcess(0x12C, "TNKXFS.DAT", /*openable=*/false);
    frm_Process picker(app->context, *app);
    picker.Form_Load();
    picker.show();
    selectLine(picker, "0000012C:TNKXFS.DAT");
    picker.btn_OK->click();
    ASSERT_EQ(prompter.calls.size(), 1u);
    // A process that is merely not openable comes with no cause, so the message is the fixed text
    // and nothing more.
    EXPECT_EQ(prompter.calls[0].text, kOpenFailed);
    EXPECT_EQ(prompter.calls[0].title, kPickerTitle);
    EXPECT_TRUE(picker.isVisible()) << "the user can choose again, or start the emulator";
    EXPECT_EQ(app->model.TargetProcess(), 0);
    EXPECT_EQ(app->mainWindow(), nullptr);
}

// After the fixed text, the picker says why the open failed and what to do, from what the
// system tells of the process.
TEST_F(PickerTest, AFailedOpenSaysWhyAfterTheFixedText) {
    // Owner and tracer are filled in for every cause, so a message that names them has to choose
    // by the cause and not by which fields are set. The tracer 0x1234 appears in decimal, as PID
    // 4660.
    const auto why = [](platform::OpenFailureCause cause, int scope = -1) {
        platform::OpenFailure failure;
        failure.cause = cause;
        failure.ptraceScope = scope;
        failure.owner = "alice";
        failure.tracer = 0x1234;
        return failure;
    };
    struct Case {
        const char* label;
        std::optional<platform::OpenFailure> failure; // none: the process ends before OK
        const char* says;
    } const cases[] = {
        {"ended after the list was made", std::nullopt, "既に終了しています"},
        {"another user's", why(platform::OpenFailureCause::OtherUser), "別のユーザー（alice）"},
        {"ptrace scope 1", why(platform::OpenFailureCause::PtraceScope, 1),
         "kernel.yama.ptrace_scope = 1"},
        {"traced", why(platform::OpenFailureCause::Traced), "PID 4660"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        api.addProcess(0x12C, "TNKXFS.DAT");
        frm_Process picker(app->context, *app);
        picker.Form_Load();
        picker.show();
        // The refusal or the exit comes after Form_Load(), so the process still has its line and
        // can be chosen; the open is what fails.
        if (c.failure)
            api.refuseOpen(0x12C, *c.failure);
        else
            api.exitProcess(0x12C);
        ASSERT_TRUE(clickLine(picker.lst_Process, QStringLiteral("0000012C:TNKXFS.DAT")));
        QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
        ASSERT_EQ(prompter.calls.size(), 1u);
        const QString text = prompter.calls[0].text;
        EXPECT_TRUE(text.startsWith(kOpenFailed + QStringLiteral("\r\r"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(picker.isVisible());
        EXPECT_EQ(app->mainWindow(), nullptr);
    }
}

class LaunchPickerTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        ASSERT_TRUE(settingsDir.isValid());
        // The settings go to a temporary folder, so the tests never touch the user's own. This
        // comes after the base SetUp(), which creates the application that holds the context.
        app->context.launchSettingsFile = settingsDir.filePath(QStringLiteral("launch.ini"));
    }
    /// Clicks "プログラムを選んで起動...", and in its dialog, when `program` is given, types the
    /// program and arguments and clicks 起動 (else cancels). Returns the fields as the dialog
    /// opened with them.
    LaunchCommand launchThroughDialog(ProcessPicker& picker, const QString& program,
                                      const QString& arguments) {
        LaunchCommand shown;
        // The timer has to be set before the click: the launch button opens a modal dialog and the
        // click does not return until that is closed. The dialog's own event loop then runs this
        // code, which finds it as the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<LaunchDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            // Read before anything is typed, so the caller gets the fields as the picker filled
            // them.
            shown = dialog->command();
            if (program.isEmpty()) {
                QTest::mouseClick(dialog->btn_Cancel, Qt::LeftButton);
                return;
            }
            // The dialog may open with the selected emulator filled in, and typing would add to
            // that text.
            dialog->txt_Program->clear();
            QTest::keyClicks(dialog->txt_Program, program);
            dialog->txt_Arguments->clear();
            QTest::keyClicks(dialog->txt_Arguments, arguments);
            QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(picker.btn_Launch, Qt::LeftButton);
        return shown;
    }
    // Lives as long as the test, so a settings file written before a reset() can still be read by
    // the application created after it.
    QTemporaryDir settingsDir;
};

TEST_F(LaunchPickerTest, AnEmulatorStartedFromThePickerIsSelectedAndRememberedForTheNextTime) {
    // An emulator with the same image name is already running, so the picker has to find the
    // started one by its process id; a search by name would stop at 00000100.
    api.addProcess(0x100, "TNKXFS.DAT");
    api.addProcess(0x101, "other.exe");
    {
        frm_Process picker(app->context, *app);
        picker.Form_Load();
        picker.show();
        EXPECT_FALSE(picker.btn_Start->isEnabled()) << "nothing started from here yet";
        EXPECT_EQ(picker.cmb_Emulator->count(), 0);

        launchThroughDialog(picker, QStringLiteral("/usr/games/TNKXFS.DAT"),
                            QStringLiteral("--fast \"/games/my game.cue\""));
        ASSERT_EQ(api.starts.size(), 1u);
        EXPECT_EQ(api.starts[0].program, "/usr/games/TNKXFS.DAT");
        // The quotes keep the path with its blank together and are not passed on: two arguments,
        // not three.
        EXPECT_EQ(api.starts[0].arguments,
                  (std::vector<std::string>{"--fast", "/games/my game.cue"}));
        const platform::ProcessId started = picker.startedProcess();
        ASSERT_NE(started, 0u);
        ASSERT_NE(picker.lst_Process->currentItem(), nullptr);
        EXPECT_EQ(picker.lst_Process->currentItem()->text(), Hex8(started) + ":TNKXFS.DAT")
            << "the started one, not the emulator that ran before";
        EXPECT_TRUE(prompter.calls.empty());

        // OK attaches the started emulator.
        QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
        EXPECT_EQ(app->model.processId(), started);
    }

    // Tobimaru starts again: the emulator is one click away.
    reset();
    // reset() brings a new context, so the file has to be named again, and before Form_Load(),
    // which reads it.
    app->context.launchSettingsFile = settingsDir.filePath(QStringLiteral("launch.ini"));
    frm_Process picker(app->context, *app);
    picker.Form_Load();
    ASSERT_EQ(picker.cmb_Emulator->count(), 1);
    // The entry shows the program without its folder but the arguments as they were typed, quotes
    // included.
    EXPECT_EQ(picker.cmb_Emulator->itemText(0),
              QStringLiteral("TNKXFS.DAT --fast \"/games/my game.cue\""));
    ASSERT_TRUE(picker.btn_Start->isEnabled());
    QTest::mouseClick(picker.btn_Start, Qt::LeftButton);
    ASSERT_EQ(api.starts.size(), 1u);
    EXPECT_EQ(api.starts[0].program, "/usr/games/TNKXFS.DAT");
    EXPECT_EQ(api.starts[0].arguments, (std::vector<std::string>{"--fast", "/games/my game.cue"}));
    ASSERT_NE(picker.lst_Process->currentItem(), nullptr);
    EXPECT_EQ(picker.lst_Process->currentItem()->text(),
              Hex8(picker.startedProcess()) + ":TNKXFS.DAT");

    // The dialog opens with the selected emulator; other arguments replace its entry.
    const LaunchCommand shown = launchThroughDialog(picker, QStringLiteral("/usr/games/TNKXFS.DAT"),
                                                    QStringLiteral("b.cue"));
    EXPECT_EQ(shown.program, QStringLiteral("/usr/games/TNKXFS.DAT"));
    EXPECT_EQ(shown.arguments, QStringLiteral("--fast \"/games/my game.cue\""));
    // Entries are told apart by the program: the same program with other arguments takes the place
    // of the old entry, so the count stays 1.
    ASSERT_EQ(picker.cmb_Emulator->count(), 1);
    EXPECT_EQ(picker.cmb_Emulator->itemText(0), QStringLiteral("TNKXFS.DAT b.cue"));
}

TEST_F(LaunchPickerTest, AStartThatFailsSaysWhyAndIsNotRemembered) {
    api.startFails = "exec: No such file or directory";
    api.addProcess(0x100, "game.exe");
    frm_Process picker(app->context, *app);
    picker.Form_Load();
    picker.show();
    launchThroughDialog(picker, QStringLiteral("/no/emulator"), QString());
    ASSERT_EQ(prompter.calls.size(), 1u);
    // Three parts joined by line breaks: the fixed sentence, the program as it was typed and the
    // system's own reason.
    EXPECT_EQ(prompter.calls[0].text,
              QStringLiteral("エミュレータを起動できませんでした。\r/no/emulator\r"
                             "exec: No such file or directory"));
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("エミュレータの起動"));
    EXPECT_EQ(picker.startedProcess(), 0u);
    EXPECT_EQ(picker.cmb_Emulator->count(), 0);
    // Loads the file again to show that the failed program was not saved either, beyond being
    // absent from the combo box.
    EXPECT_TRUE(LaunchList::load(app->context.launchSettingsFile).commands().isEmpty());

    // No program: the dialog says so and stays; cancel starts nothing.
    prompter.calls.clear();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<LaunchDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The message goes to the prompter and does not block, so the next line can check that the
        // dialog stayed open. The cancel after it is needed: without it the modal dialog would
        // never end and the click on the launch button would not return.
        QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        QTest::mouseClick(dialog->btn_Cancel, Qt::LeftButton);
    });
    QTest::mouseClick(picker.btn_Launch, Qt::LeftButton);
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, QStringLiteral("起動するプログラムを指定してください。"));
    EXPECT_EQ(api.starts.size(), 1u) << "only the failed start";
}

TEST_F(PickerTest, OkAttachesNamesTheEmulatorAndOpensTheMainWindow) {
    struct Case {
        const char* image;
        const char* expectedName;
    } cases[] = {{"TNKXFS.DAT", "TNKXFS.DAT"},
                 {"C:\\bleem\\BLEEM!.EXE", "BLEEM!.EXE"},
                 // Any other process is the emulator under its own image name.
                 {"tnkxfs.dat", "tnkxfs.dat"},
                 {"BLEEM.EXE", "BLEEM.EXE"},
                 {"psx emu: v2", "psx emu: v2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        reset();
        addEmulator(0x80000010, c.image, 0x20000000, kFirstRamSignature);
        app->startPicker();
        frm_Process& picker = *app->processPicker();
        bool pickerTookInput = false;
        // The flag collects over all yields, so one moment in which the picker took input is
        // enough to fail. Input during the scan could otherwise choose a second process while the
        // first is still being set up.
        onYield = [&] { pickerTookInput |= picker.isEnabled(); };
        picker.lst_Process->setCurrentRow(0);
        picker.lst_Process_DblClick();
        EXPECT_FALSE(pickerTookInput) << "the picker refuses input during the start-up scan";
        fm_Search2* mainWindow = app->mainWindow();
        ASSERT_NE(mainWindow, nullptr);
        EXPECT_FALSE(picker.isVisible());
        EXPECT_TRUE(mainWindow->isVisible());
        EXPECT_EQ(mainWindow->Text4->text(), QString::fromUtf8(c.expectedName));
        EXPECT_EQ(picker.EmulatorName, QString::fromUtf8(c.expectedName));
        EXPECT_EQ(app->model.emulatorName(), QString::fromUtf8(c.expectedName));
        EXPECT_EQ(app->model.emulatorPid(), 0x80000010u);
        // The scan ran on the opened process whatever its name.
        EXPECT_EQ(mainWindow->Text1->text(), "20000100");
        EXPECT_NE(app->model.TargetProcess(), 0);
        // Every process-specific right, and a handle that child processes do not inherit.
        ASSERT_FALSE(api.openRequests.empty());
        EXPECT_EQ(api.openRequests.front().access, 0x0FFFu);
        EXPECT_FALSE(api.openRequests.front().inheritHandle);
        EXPECT_EQ(api.openRequests.front().pid, 0x80000010u);
        std::uint8_t byte = 0;
        // Reads through the stored handle, which shows that the target is really open and belongs
        // to the chosen process.
        EXPECT_EQ(api.readMemory(app->model.TargetProcess(), 0x20000100, &byte, 1), 1u);
        EXPECT_EQ(byte, 0x04);
        // The main window's start-up clears the attached flag again.
        EXPECT_FALSE(app->model.ProcessAttached());
        EXPECT_TRUE(prompter.calls.empty());
        // Closed here so that no main window is left open when the next case calls reset().
        mainWindow->close();
    }
}

TEST_F(PickerTest, SecondPickerKeepsTheTargetOnCancelAndClearsItOnFailedOpen) {
    api.addProcess(0x100, "TNKXFS.DAT");
    api.addProcess(0x200, "other.exe", /*openable=*/false);
    frm_Process2 picker(app->context);
    picker.Form_Load();
    selectLine(picker, "00000100:TNKXFS.DAT");
    picker.btn_OK->click();
    const platform::Handle first = app->model.TargetProcess();
    ASSERT_NE(first, 0);
    EXPECT_TRUE(app->model.ProcessAttached());
    EXPECT_EQ(app->mainWindow(), nullptr) << "the second picker opens no main window";

    picker.Form_Load();
    picker.show();
    picker.btn_Cancel->click();
    // Cancel after a fresh load leaves the very same handle in place; the process is not closed
    // and opened again.
    EXPECT_EQ(app->model.TargetProcess(), first);
    EXPECT_TRUE(app->model.ProcessAttached());

    // Cleared by hand, since the earlier success had set the flag; the check below then shows that
    // a failed open does not set it.
    app->model.clearProcessAttached();
    picker.Form_Load();
    selectLine(picker, "00000200:other.exe");
    picker.btn_OK->click();
    EXPECT_EQ(app->model.TargetProcess(), 0);
    EXPECT_FALSE(app->model.ProcessAttached());
    // The old target is given up before the new one is opened, so after a failure there is no
    // target at all, not the previous one.
    EXPECT_EQ(api.openHandleCount(), 0) << "the previous target was closed before the open";
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, kOpenFailed);
}

TEST_F(PickerTest, RefreshDropsAnExitedProcessAndKeepsItsHandle) {
    api.addProcess(0x100, "TNKXFS.DAT");
    api.addProcess(0x101, "game.exe");
    frm_Process2 picker(app->context);
    picker.Form_Load();
    selectLine(picker, "00000101:game.exe");
    picker.btn_OK->click();
    api.exitProcess(0x101);
    picker.Form_Load();
    ASSERT_EQ(picker.lst_Process->count(), 1);
    EXPECT_EQ(picker.lst_Process->item(0)->text(), "00000100:TNKXFS.DAT");
    // Loading the list again touches nothing but the list: the ended process loses its line, while
    // its handle stays open as the target.
    EXPECT_NE(app->model.TargetProcess(), 0);
    EXPECT_EQ(api.openHandleCount(), 1);
}

TEST_F(PickerTest, TopMostFollowsTheFlagAndKeepsThePlace) {
    frm_Process picker(app->context, *app);
    picker.show();
    picker.move(40, 50);
    const QRect place = picker.geometry();
    for (bool topMost : {true, false}) {
        // Qt hides a window when its flags change, so SetTopMost() has to show it again and keep
        // its place. Both directions are checked, as switching off changes the flags too.
        SetTopMost(&picker, topMost);
        EXPECT_EQ(picker.windowFlags().testFlag(Qt::WindowStaysOnTopHint), topMost);
        EXPECT_EQ(picker.geometry(), place);
        EXPECT_TRUE(picker.isVisible());
    }
    app->context.TopMostFlag = true;
    picker.Form_Load();
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PickerTest, SnapshotFailuresShowTheirMessages) {
    struct Case {
        bool failSnapshot, noProcess, failClose;
        const char* text;
        const char* title;
        // Lines left in the list. A snapshot that cannot be closed has already been read, so its
        // one process is listed in spite of the message; the other two cases leave the list empty.
        int lines;
    } cases[] = {
        {true, false, false, "システムスナップショットの作成に失敗しました。",
         "どうゆうこっちゃやねん", 0},
        {false, true, false, "プロセスが１件も見当たりません。", "んなアホな！", 0},
        {false, false, true, "スナップショットの破棄に失敗しました。", "なんでやねん", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        reset();
        if (!c.noProcess)
            api.addProcess(0x10, "TNKXFS.DAT");
        api.failSnapshot = c.failSnapshot;
        api.failCloseSnapshot = c.failClose;
        frm_Process picker(app->context, *app);
        picker.Form_Load();
        // One message for each failure: when the snapshot itself fails, the list is empty too, but
        // the message about finding no process must not follow.
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(prompter.calls[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(picker.lst_Process->count(), c.lines);
    }
}

// ---- Known emulators --------------------------------------------------------------------

class KnownEmulatorsPickerTest : public PickerTest {
protected:
    /// Gives the pickers a names file holding `text`.
    void writeEmulatorList(const QByteArray& text) {
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("emulators.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        app->context.emulatorListFile = path;
    }
    static std::vector<bool> boldLines(const QListWidget* list) {
        std::vector<bool> bold;
        for (int row = 0; row < list->count(); ++row)
            bold.push_back(list->item(row)->font().bold());
        return bold;
    }
    // Chooses a line with a real mouse click on its middle, and hides the clickLine used further
    // up for tests of this fixture.
    static void clickLine(QListWidget* list, const QString& line) {
        const auto items = list->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << line.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.front()).center());
    }
    QTemporaryDir folder;
};

TEST_F(KnownEmulatorsPickerTest, EmulatorsComeFirstInBoldAndEnterTakesTheFirst) {
    // Covers the forms a name may take: a line starting with a semicolon is skipped, MEDNAFEN
    // matches mednafen whatever the case, and retroarch.exe matches a process without the ending.
    writeEmulatorList("; known\n[Emulators]\nMEDNAFEN\nretroarch.exe\n");
    api.addProcess(0x01, "systemd");
    addEmulator(0x40, "mednafen", 0x20000000, kFirstRamSignature);
    api.addProcess(0x02, "bash");
    api.addProcess(0x30, "retroarch");
    frm_Process& picker = app->startPicker();
    // The known ones move to the front, and the rest stay in the order they were added. The order
    // is not by id, as 40 comes before 30.
    const QStringList expected = {"00000040:mednafen", "00000030:retroarch", "00000001:systemd",
                                  "00000002:bash"};
    EXPECT_EQ(lines(picker.lst_Process), expected);
    EXPECT_EQ(boldLines(picker.lst_Process), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(picker.lst_Process->currentRow(), 0);
    EXPECT_TRUE(picker.lst_Process->item(0)->isSelected());

    // The dump window's picker shows the same list.
    frm_Process2 second(app->context);
    second.Form_Load();
    EXPECT_EQ(lines(second.lst_Process), expected);
    EXPECT_EQ(boldLines(second.lst_Process), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(second.lst_Process->currentRow(), 0);

    // Works without a click because loading made the first known emulator the current line; Enter
    // then does what OK does.
    QTest::keyClick(picker.lst_Process, Qt::Key_Return);
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(app->model.emulatorName(), QStringLiteral("mednafen"));
    EXPECT_EQ(app->model.emulatorPid(), 0x40u);
    EXPECT_EQ(app->mainWindow()->Text4->text(), QStringLiteral("mednafen"));
    EXPECT_EQ(app->mainWindow()->Text1->text(), "20000100");
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(KnownEmulatorsPickerTest, WithoutTheFileTheListKeepsItsOrderAndNothingIsSelected) {
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "a folder in the file's place" : "no file");
        reset();
        // A folder exists but cannot be read as a file. Both cases count as having no names,
        // without a message.
        app->context.emulatorListFile =
            unreadable ? folder.path() : folder.filePath(QStringLiteral("missing.ini"));
        api.addProcess(0x01, "systemd");
        // With no file this name gets no special treatment: it is neither bold, nor moved up, nor
        // preselected.
        api.addProcess(0x02, "TNKXFS.DAT");
        frm_Process& picker = app->startPicker();
        EXPECT_EQ(lines(picker.lst_Process),
                  (QStringList{"00000001:systemd", "00000002:TNKXFS.DAT"}));
        EXPECT_EQ(boldLines(picker.lst_Process), (std::vector<bool>{false, false}));
        EXPECT_EQ(picker.lst_Process->currentItem(), nullptr);
        EXPECT_TRUE(prompter.calls.empty());
        // Enter with nothing chosen asks for a choice, as OK does.
        QTest::keyClick(picker.lst_Process, Qt::Key_Return);
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text, kSelect);
        EXPECT_EQ(app->mainWindow(), nullptr);
    }
}

TEST_F(KnownEmulatorsPickerTest, CodesGoToAnotherChosenProcessByItsImageName) {
    writeEmulatorList("[Emulators]\nmednafen\n");
    addEmulator(0x40, "mednafen", 0x20000000, kFirstRamSignature);
    // The second emulator has its memory at another address, so a write that mixed up either the
    // process or the base would show in the two checks at the end.
    addEmulator(0x50, "psx emu: v2", 0x00A1B200, kFirstRamSignature);
    frm_Process& picker = app->startPicker();
    ASSERT_EQ(picker.lst_Process->currentRow(), 0) << "the known emulator is preselected";

    clickLine(picker.lst_Process, QStringLiteral("00000050:psx emu: v2"));
    QTest::mouseClick(picker.btn_OK, Qt::LeftButton);
    fm_Search2* window = app->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(app->model.emulatorName(), QStringLiteral("psx emu: v2"));
    EXPECT_EQ(app->model.emulatorPid(), 0x50u);
    EXPECT_EQ(window->Text4->text(), QStringLiteral("psx emu: v2"));
    // 00A1B200 + 100: the base was found in the chosen process, as the known emulator would have
    // given 20000100.
    ASSERT_EQ(window->Text1->text(), "00A1B300");

    // Code ON writes to the chosen process, not to the known emulator.
    window->engine().appendLine(CodeList::Normal, QStringLiteral("80012345 ABCD"));
    QTest::mouseClick(window->Command1, Qt::LeftButton);
    EXPECT_EQ(api.peek(0x50, 0x00A1B200 + 0x12345, 2), (std::vector<std::uint8_t>{0xCD, 0xAB}));
    EXPECT_EQ(api.peek(0x40, 0x20000000 + 0x12345, 2), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_TRUE(prompter.calls.empty());
}

} // namespace
} // namespace tobimaru::ui::testing
