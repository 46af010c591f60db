/*
 * Drives the main window, its address converter and its known-value dialog against a fake process
 * backend, checking both what the controls show and which bytes reach the fake process. The
 * fixtures build on one another: the first attaches and runs the start-up, the next gives the
 * emulator RAM at a fixed address, the last can end and restart that emulator. Long-running work
 * such as the scan, a timer tick or the fast loop is steered from the onYield hook, which runs in
 * the middle of it and so has to be set before the call that yields. Expected addresses are the
 * start of the RAM plus a console offset, with the signature at offset 0x100.
 */
#include "form_input.h"
#include "forms_fixture.h"
#include "ui/Form1.h"
#include "ui/fm_Search2.h"
#include "ui/frm_Process.h"
#include "ui/known_value_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace tobimaru::ui::testing {
namespace {

constexpr platform::ProcessId kPid = 0x4D2;

// Common start for the window tests. A test first adds its processes and sets its hook, because
// startMainWindow runs the whole start-up scan before it returns.
class MainWindowTest : public FormsFixture {
protected:
    /// Attaches to the fake emulator and runs the main window's start-up.
    fm_Search2& startMainWindow() {
        app->model.attach(kPid);
        // Returns after the scan has ended, so the tests can read its results straight away; what
        // happens during the scan is visible just through onYield.
        fm_Search2& window = app->showMainWindow();
        // The emulator's name goes in once the start-up is over. Code ON needs it: with this field
        // empty it writes nothing.
        window.Text4->setText(QStringLiteral("TNKXFS.DAT"));
        return window;
    }
};

TEST_F(MainWindowTest, StartUpFindsTheLowestCopyOfTheFirstSignature) {
    // The higher copy is added first, so the order in which the regions were added cannot be what
    // makes the lower one win.
    addEmulator(kPid, "TNKXFS.DAT", 0x30000000, kFirstRamSignature);
    addRam(kPid, 0x20000000, kFirstRamSignature);
    fm_Search2& window = startMainWindow();

    // The base field shows where the signature lies, not where the RAM begins: 0x20000000 + 0x100.
    EXPECT_EQ(window.Text1->text(), "20000100");
    EXPECT_EQ(lines(window.lst_Adrs), (QStringList{"20000100", "30000100"}));
    EXPECT_EQ(window.lbl_AdrsCount->text(), "2");
    EXPECT_TRUE(prompter.calls.empty()) << prompter.calls.front().text.toStdString();
    EXPECT_GT(yields, 0) << "the scan yields once per chunk";
}

// On a 64-bit target the scan label still said "7FFFFFFFまで" and the progress addresses were cut.
TEST_F(MainWindowTest, TheScanOfA64BitTargetShowsItsRealEndAndWholeAddresses) {
    api.addProcess(kPid, "TNKXFS.DAT");
    // 1 << 47 is 800000000000 in hex, an exclusive end, so the last address the label should name
    // is 7FFFFFFFFFFF.
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    addRam(kPid, 0x7F0000000000, kFirstRamSignature);
    QString end, progress;
    bool progressFits = false;
    // The labels are emptied when the start-up ends, so their texts are copied here while the scan
    // runs. The copies from the last yield with a progress text are the ones checked.
    onYield = [&] {
        // The window is fetched from the application because startMainWindow has not returned its
        // reference yet.
        fm_Search2* window = app->mainWindow();
        if (!window || window->lbl_Adrs->text().isEmpty())
            return;
        end = window->Label2->text();
        progress = window->lbl_Adrs->text();
        const QFontMetrics metrics(window->lbl_Adrs->font());
        // Measures the drawn width in pixels against the label, since a complete text could still
        // be cut off on screen.
        progressFits = metrics.horizontalAdvance(progress) <= window->lbl_Adrs->width() &&
                       metrics.horizontalAdvance(end) <= window->Label2->width();
    };
    fm_Search2& window = startMainWindow();
    EXPECT_EQ(window.Text1->text(), "7F0000000100");
    EXPECT_EQ(end, QStringLiteral("7FFFFFFFFFFFまで"));
    // Twelve digits are a whole address such as 7F0000000000; an address cut to 32 bits would need
    // just eight.
    EXPECT_EQ(progress.size(), 12) << progress.toStdString();
    EXPECT_TRUE(progressFits);
}

TEST_F(MainWindowTest, StartUpFallsBackToTheSecondSignatureWithoutAMessage) {
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kSecondRamSignature);
    fm_Search2& window = startMainWindow();
    EXPECT_EQ(window.Text1->text(), "20000100");
    // The data field is left holding the signature that was found, here the second one.
    EXPECT_EQ(window.txt_Data->text(), kSecondRamSignature);
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(MainWindowTest, StartUpEndsInTheReadyState) {
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kFirstRamSignature);
    // A dump window used earlier left its state elsewhere; the start-up puts it back.
    app->dump.DumpAdrs = 0x1234;
    // These values differ from the ones expected after the start-up (0, -1 and -1), so a state
    // that was not reset would show.
    app->dump.CurSide = 1;
    app->dump.OldX = 5;
    app->dump.OldY = 7;
    app->model.attach(kPid); // a picker attached: the start-up takes note of it
    bool disabledDuringScan = false;
    bool labelDuringScan = false;
    onYield = [&] {
        // The pointer is empty until the application has its window, so a yield before that is
        // passed over.
        if (fm_Search2* w = app->mainWindow()) {
            // The |= keeps a true once seen, so one yield in the right state is enough and later
            // yields cannot undo it.
            disabledDuringScan |= !w->isEnabled();
            labelDuringScan |=
                w->Label3->text() == QStringLiteral("アドレス検索中") && w->Text1->isHidden();
            // A period typed during the scan is the one the start-up sets.
            w->Text3->setText(QStringLiteral("25"));
        }
    };
    fm_Search2& window = startMainWindow();
    EXPECT_TRUE(disabledDuringScan);
    EXPECT_TRUE(labelDuringScan);

    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(window.Label2->text().isEmpty());
    EXPECT_TRUE(window.lbl_Adrs->text().isEmpty());
    EXPECT_TRUE(window.Label3->text().isEmpty());
    EXPECT_TRUE(window.Text1->isVisible());
    // The base field is shown again but cannot be typed into once the RAM has been found.
    EXPECT_FALSE(window.Text1->isEnabled());
    // The scan label occupies the very place of Text1, which is why Text1 is hidden while the
    // label has its text.
    EXPECT_EQ(window.Label3->geometry(), window.Text1->geometry());
    // 25 was typed from the hook during the scan, so the period is read when the start-up
    // finishes, not when it begins.
    EXPECT_EQ(window.Timer1->interval(), 25);
    EXPECT_TRUE(window.Timer1->isTicking());
    EXPECT_FALSE(window.Timer2->isTicking());
    EXPECT_FALSE(window.Check2->isEnabled());
    EXPECT_FALSE(window.Text5->isEnabled());
    EXPECT_FALSE(window.Text7->isEnabled());
    EXPECT_TRUE(window.opt_Type[1]->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{window.txt_Data, window.btn_Start,
                                                      window.chk_Clear, window.txt_StartAdrs})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The model was attached before the start-up, yet the mark is cleared by its end.
    EXPECT_FALSE(app->model.ProcessAttached());
    EXPECT_EQ(app->dump.DumpAdrs, 0);
    EXPECT_EQ(app->dump.CurSide, 0);
    EXPECT_EQ(app->dump.OldX, -1);
    EXPECT_EQ(app->dump.OldY, -1);
    EXPECT_EQ(app->context.SysInfo.minimumApplicationAddress, 0x00010000u);
}

TEST_F(MainWindowTest, StartUpWithoutASignatureReportsItAndEndsEnabled) {
    // The empty signature leaves the RAM region mapped but with nothing in it for the scan to
    // find.
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, QString());
    fm_Search2& window = startMainWindow();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(prompter.calls[0].text.startsWith(
        QStringLiteral("コンソールのRAMが見つかりませんでした。")));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(window.Text1->isVisible());
    // This text stands in the base field when no base is known; it is no address, so Code ON has
    // nothing to write to.
    EXPECT_EQ(window.Text1->text(), "User Define");
    EXPECT_TRUE(window.Label3->text().isEmpty());

    // Code ON then reports the missing start address.
    window.engine().appendLine(CodeList::Normal, QStringLiteral("80012345 ABCD"));
    window.Command1_Click();
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[1].text, QStringLiteral("開始アドレスが指定されていません。"));
    EXPECT_EQ(prompter.calls[1].title, QStringLiteral("Tobimaru"));
}

TEST_F(MainWindowTest, ClosingDuringTheStartUpScanEndsIt) {
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kFirstRamSignature);
    // Without this extra region the scan might be over after one yield anyway, and the count below
    // would prove nothing.
    api.addRegion(kPid, 0x40000000, 0x400000); // more chunks to walk
    onYield = [&] {
        // The visibility check keeps a further yield from closing the window a second time.
        if (fm_Search2* w = app->mainWindow(); w && w->isVisible())
            w->close();
    };
    fm_Search2& window = startMainWindow();
    // One yield means the scan stopped right after the close instead of walking the remaining
    // chunks.
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(window.Text1->text(), "User Define");
    // A scan that was broken off does not report the RAM as missing, unlike one that ran to its
    // end without a match.
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(MainWindowTest, WindowHasItsCaptionSizeMenuAndHiddenControls) {
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kFirstRamSignature);
    fm_Search2& window = startMainWindow();
    EXPECT_EQ(window.windowTitle(), "Tobimaru");
    // Sizes are written in the form's own units, 15 to a pixel: 3705 / 15 is 247 and 5115 / 15 is
    // 341.
    EXPECT_EQ(window.centralWidget()->size(), QSize(3705 / 15, 5115 / 15));
    EXPECT_EQ(window.centralWidget()->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);

    struct Place {
        const char* name;
        int left, top, width, height;
    } places[] = {{"lbl_Adrs", 120, 0, 975, 255},       {"Label2", 1320, 0, 1215, 255},
                  {"Text1", 120, 240, 1935, 375},       {"Text2", 120, 720, 1935, 375},
                  {"Command1", 2160, 240, 1455, 375},   {"Command2", 2160, 600, 1455, 255},
                  {"Command3", 2160, 840, 1455, 255},   {"List1", 120, 1440, 1695, 2220},
                  {"List4", 1920, 1440, 1695, 2220},    {"Text5", 120, 3840, 1335, 375},
                  {"Command(0)", 1440, 3840, 375, 375}, {"Command(1)", 1920, 3840, 375, 375},
                  {"Text7", 2280, 3840, 1335, 375},     {"Check1", 120, 4200, 1935, 375},
                  {"Check2", 1920, 4200, 1695, 375},    {"Text3", 120, 4680, 615, 270},
                  {"Label4", 840, 4680, 1935, 375}};
    // Text1, for example, has 120, 240, 1935, 375 and must lie at 8, 16 with a size of 129 by 25
    // pixels.
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* w = child<QWidget>(&window, p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
        EXPECT_TRUE(w->isVisible());
    }
    // These controls must exist though they are not shown: the program keeps working values in
    // them, such as the found addresses in lst_Adrs.
    for (const char* hidden : {"Text4", "txt_Data", "lst_Adrs", "chk_Clear", "lbl_AdrsCount"}) {
        auto* w = child<QWidget>(&window, hidden);
        ASSERT_NE(w, nullptr) << hidden;
        EXPECT_FALSE(w->isVisible()) << hidden;
    }
    EXPECT_EQ(window.Text2->text(), "Type 80,30 code");
    // Thirteen characters hold one code line: eight digits, a space and four digits.
    EXPECT_EQ(typingLimit(window.Text2), 13);
    EXPECT_EQ(typingLimit(window.Text1), 8);
    EXPECT_EQ(typingLimit(window.txt_EndAdrs), 8);
    // With no line selected the editor is disabled, and a disabled field takes no keys, so it is
    // switched on by hand before typing.
    window.Text5->setEnabled(true);
    window.Text5->clear();
    // Fifteen characters are typed; the last two, 99, have to be refused.
    QTest::keyClicks(window.Text5, QStringLiteral("80012345 ABCD99"));
    EXPECT_EQ(window.Text5->text(), QStringLiteral("80012345 ABCD")) << "typing stops at 13";
    EXPECT_EQ(window.Label3->font().pointSizeF(), 14.25);

    QStringList captions;
    // Separators have no text of their own, so a dash stands for them and their position is
    // compared along with the captions.
    for (QAction* action : window.Menu_Dump->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(window.Menu_Dump->title(), QStringLiteral("ファイル"));
    EXPECT_EQ(captions, (QStringList{"コードのテキストを開く", "コードのテキストを保存",
                                     "Tobimarucode集", "コードサーチ", "アドレス変換",
                                     "既知の値からRAM位置を指定...", "-", "終了(&x)"}));

    window.Menu_End->trigger();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, EveryCaptionShowsWholeInItsPlace) {
    // Guards against captions losing their last character in fonts wider than the ones the
    // forms were laid out with ("高速更新ON/OF").
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kFirstRamSignature);
    fm_Search2& window = startMainWindow();
    Form1 converter(app->model, prompter);
    frm_Process picker(app->context, *app);
    frm_Process2 picker2(app->context);
    // The forms are only built, not used: their fonts and sizes are all this check needs. A form
    // added to the program would have to join this list to be covered.
    for (QWidget* form : std::initializer_list<QWidget*>{&window, &converter, &picker, &picker2}) {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                text = button->text();
            // Controls that are neither labels nor buttons leave the text empty and drop out here,
            // as do labels and buttons without a caption.
            if (text.isEmpty())
                continue;
            const QFontMetrics metrics(control->font());
            // A caption with line breaks is measured line by line, because its width is that of
            // its longest line and not of the whole text.
            for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
                SCOPED_TRACE((form->objectName() + ": " + control->objectName()).toStdString());
                EXPECT_LE(metrics.horizontalAdvance(line), captionWidth(control))
                    << line.toStdString();
            }
        }
    }
    // The places stay: only the font narrows, and only where a caption needs it.
    EXPECT_EQ(window.Check2->geometry(), QRect(1920 / 15, 4200 / 15, 1695 / 15, 375 / 15));
    // Command1 keeps the window's own stretch, which shows that the narrowing is applied per
    // control and not to the form as a whole.
    EXPECT_EQ(window.Command1->font().stretch(), window.font().stretch());
}

// ---- The address converter -------------------------------------------------------------

TEST_F(MainWindowTest, ConverterTurnsAProcessAddressIntoItsConsoleOffset) {
    QLineEdit base(QStringLiteral("00A1B300"));
    // The connection below reports changes only, so the text the field was created with has to be
    // handed to the model once by hand.
    app->model.setBaseText(base.text());
    // From here on the field drives the model as the window's base field would. Setting the same
    // text again sends no signal, and the model simply keeps its value.
    QObject::connect(&base, &QLineEdit::textChanged,
                     [this](const QString& text) { app->model.setBaseText(text); });
    Form1 form(app->model, prompter);
    EXPECT_EQ(form.windowTitle(), "Tobimaru");
    // The result is the typed address less the base plus 0x100. A1B1F0 against A1B300 gives -0x110
    // + 0x100 = -0x10, shown in 32 bits as FFFFFFF0. The last row leaves the range when 80000000
    // is read as the signed number -2147483648, from which 7FFFFFFF is then taken.
    struct Case {
        const char* base;
        const char* typed;
        const char* result; // empty: the message
    } cases[] =
        {
            {"00A1B300", "a1b300", "100"},      // equal to the base field
            {"00A1B300", "00A1B200", "0"},      // 0x100 below it
            {"00A1B300", "A1B1F0", "FFFFFFF0"}, // below RamBase
            {"User Define", "A1B300", ""},      {"00A1B300", "", ""},
            {"00A1B300", "12G4", ""},           {"00A1B300", "123456789", ""},
            {"7FFFFFFF", "80000000", ""}, // difference outside the signed 32-bit range
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " / " + c.typed);
        prompter.calls.clear();
        base.setText(QString::fromUtf8(c.base));
        // The old text proves that the result field is rewritten in each case: a refused input has
        // to empty it, not leave the previous result standing.
        form.Text2->setText(QStringLiteral("stale"));
        form.Text1->setText(QString::fromUtf8(c.typed));
        form.Command1->click();
        EXPECT_EQ(form.Text2->text(), QString::fromUtf8(c.result));
        if (*c.result == 0) {
            ASSERT_EQ(prompter.calls.size(), 1u);
            EXPECT_EQ(prompter.calls[0].text,
                      QStringLiteral("数値が入力されていないか、16進数の数字ではありません。"));
            EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Tobimaru"));
        } else {
            EXPECT_TRUE(prompter.calls.empty());
        }
    }
}

// ---- The RAM base from a known value ---------------------------------------------------

TEST_F(MainWindowTest, KnownValueDialogTellsWhyItSetNoBaseAndStaysOpen) {
    addEmulator(kPid, "TNKXFS.DAT", 0x20000000, QString());
    // Console address 800C0100 is offset 0x0C0100 in the RAM, so these are the bytes the dialog
    // should find from that address.
    api.poke(kPid, 0x20000000 + 0x0C0100, {0xE7, 0x03, 0x01, 0x00});
    // A buffer of the emulator's that holds the same first two bytes.
    api.addRegion(kPid, 0x30000000, 0x200000);
    // The copies part at the third byte, 09 against 01: two bytes match in two places, all four in
    // just one.
    api.poke(kPid, 0x30000000 + 0x0C0100, {0xE7, 0x03, 0x09, 0x00});
    app->model.setEmulator(QStringLiteral("TNKXFS.DAT"), kPid);
    fm_Search2& window = startMainWindow();
    ASSERT_EQ(window.Text1->text(), "User Define");
    const QString title = QStringLiteral("既知の値からRAM位置を指定");
    // 801FFFFF is the last byte of a RAM of 0x200000 bytes, so a two-byte value there would run
    // past the end. E7 alone is well formed but too short, E7 XX is not hex and has its own title,
    // and E7 04 occurs at neither place.
    struct Case {
        const char* address;
        const char* value;
        bool emulatorExited;
        QString text, title; // the one message
    } cases[] = {
        {"900C0100", "E7 03", false, QStringLiteral("アドレスが正しくありません。"), title},
        {"801FFFFF", "E7 03", false, QStringLiteral("アドレスが正しくありません。"), title},
        {"800C0100", "E7", false, QStringLiteral("値は2バイト以上を指定してください。"), title},
        {"800C0100", "", false, QStringLiteral("値は2バイト以上を指定してください。"), title},
        {"800C0100", "E7 XX", false, QStringLiteral("不正な文字が混ざってます。"),
         QStringLiteral("ちゃんと16進数でいれてね")},
        {"800C0100", "E7 04", false, QStringLiteral("指定した値が見つかりませんでした。"), title},
        {"800C0100", "E7 03", false,
         QStringLiteral("指定した値が2か所で見つかったため、RAMの位置を決められません。\r"
                        "もっと長い値（4バイトなど）か、別のアドレスの値を指定してください。"),
         title},
        {"800C0100", "E7 03 01 00", true,
         QStringLiteral("エミュレータのプロセスが見つかりません。\r"
                        "プロセスを選択してから指定してください。"),
         title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.value);
        // The process does not come back, so a row that ends it has to be the last. Its four-byte
        // value would have been found had the emulator still been running.
        if (c.emulatorExited)
            api.exitProcess(kPid);
        prompter.calls.clear();
        // Opens the dialog and returns while it is still open, so the lines below can find it as
        // the active modal widget and type into it.
        window.known_Value->trigger();
        auto* dialog = qobject_cast<KnownValueDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), title);
        // Keys are added to whatever the field holds, so every row relies on the dialog opening
        // with empty fields.
        QTest::keyClicks(dialog->txt_Address, QString::fromLatin1(c.address));
        QTest::keyClicks(dialog->txt_Value, QString::fromLatin1(c.value));
        QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text, c.text);
        EXPECT_EQ(prompter.calls[0].title, c.title);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_EQ(window.Text1->text(), "User Define");
        // Checked besides the field, because the model could have taken a base without the window
        // showing it.
        EXPECT_EQ(app->model.baseAddress(), std::nullopt);
        // Closing the dialog here lets the next row open its own.
        QTest::mouseClick(dialog->btn_Cancel, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    }
}

// The dialog searched the process the dump window had attached, not the emulator codes go to.
TEST_F(MainWindowTest, KnownValueDialogSetsTheBaseInTheEmulatorCodesGoTo) {
    constexpr platform::ProcessId kOther = 0x162E;
    addEmulator(kPid, "TNKXFS.DAT", 0x30000000, QString());
    api.poke(kPid, 0x30000000 + 0x0C0100, {0xE7, 0x03, 0x01, 0x00});
    // Names the process that codes go to, independently of the one the model has attached.
    app->model.setEmulator(QStringLiteral("TNKXFS.DAT"), kPid);
    fm_Search2& window = startMainWindow();
    ASSERT_EQ(window.Text1->text(), "User Define");
    // The dump window's picker attaches another process that holds the value lower down.
    addEmulator(kOther, "OTHER.EXE", 0x20000000, QString());
    api.poke(kOther, 0x20000000 + 0x0C0100, {0xE7, 0x03, 0x01, 0x00});
    // Now the attached process and the emulator differ. A search in the attached one would find
    // the value at the lower place and report 20000100.
    ASSERT_TRUE(app->model.attach(kOther));
    prompter.calls.clear();

    window.known_Value->trigger();
    auto* dialog = qobject_cast<KnownValueDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("既知の値からRAM位置を指定"));
    EXPECT_EQ(dialog->btn_OK->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->btn_Cancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QTest::keyClicks(dialog->txt_Address, QStringLiteral("800C0100"));
    QTest::keyClicks(dialog->txt_Value, QStringLiteral("E7 03 01 00"));
    QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);

    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, QStringLiteral("RAMの位置を指定しました。\r30000100"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(window.Text1->text(), "30000100");
    EXPECT_EQ(app->model.baseAddress(), WideAdrs{0x30000100});
    // The base is tied to a process as well as an address: 30000100 means something only in the
    // emulator it was found in.
    EXPECT_EQ(app->model.basePid(), kPid);
    // Code ON writes into the emulator's RAM, not the other process's.
    window.engine().appendLine(CodeList::Normal, QStringLiteral("800C0100 2222"));
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    // Both bytes of 2222 are alike, so this check is about which process was written and not about
    // byte order.
    EXPECT_EQ(api.peek(kPid, 0x30000000 + 0x0C0100, 2), (std::vector<std::uint8_t>{0x22, 0x22}));
    EXPECT_EQ(api.peek(kOther, 0x20000000 + 0x0C0100, 2), (std::vector<std::uint8_t>{0xE7, 0x03}));
}

// ---- Code lists -----------------------------------------------------------------------

class CodeListTest : public MainWindowTest {
protected:
    // GoogleTest calls just the most derived SetUp, so the base's has to be called here, and
    // before anything uses the fixture. The start-up runs with no hook set by the test, whose own
    // hooks therefore see none of its yields.
    void SetUp() override {
        MainWindowTest::SetUp();
        // Console RAM at 0x00A1B200, signature at +0x100: the base field reads 00A1B300.
        addEmulator(kPid, "TNKXFS.DAT", 0x00A1B200, kFirstRamSignature);
        window = &startMainWindow();
        ASSERT_EQ(window->Text1->text(), "00A1B300");
    }
    // Takes a console offset as it stands in a code: the low digits of 80012345 give 0x12345,
    // which is read at 0x00A2D545 in the process.
    std::vector<std::uint8_t> ram(std::uint32_t offset, std::size_t count) {
        return api.peek(kPid, 0x00A1B200 + offset, count);
    }
    fm_Search2* window = nullptr;
};

TEST_F(CodeListTest, CodeOnWritesEveryNormalCode) {
    // An 80 line writes two bytes, low byte first, so ABCD becomes CD AB. A 30 line writes one
    // byte, EF, and leaves its neighbour 0. 50000402 0000 repeats the line after it four times,
    // two bytes apart with nothing added, filling 12360 to 12367. The last line shows that the
    // space may be missing.
    window->engine().append(CodeList::Normal, {"80012345 ABCD", "30012350 00EF", "50000402 0000",
                                               "80012360 1234", "80012370ABCD"});
    window->Command1_Click();
    EXPECT_EQ(ram(0x12345, 2), (std::vector<std::uint8_t>{0xCD, 0xAB}));
    EXPECT_EQ(ram(0x12350, 2), (std::vector<std::uint8_t>{0xEF, 0x00}));
    EXPECT_EQ(ram(0x12360, 8),
              (std::vector<std::uint8_t>{0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12}));
    EXPECT_EQ(ram(0x12370, 2), (std::vector<std::uint8_t>{0xCD, 0xAB}));
    // The writing leaves the last line current, and the editor follows that row just as it does
    // after a click.
    EXPECT_EQ(window->List1->currentRow(), 4);
    EXPECT_EQ(window->Text5->text(), "80012370ABCD");
    EXPECT_TRUE(window->Text5->isEnabled());
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(CodeListTest, CodeOnWithoutAnEmulatorNameWritesNothing) {
    // The base is known and the emulator is running; the empty name alone must hold the writes
    // back, and without a message.
    window->Text4->setText(QString());
    window->engine().appendLine(CodeList::Normal, "80012345 ABCD");
    // Compared as a difference, so the test does not depend on what the counter held before.
    const int writes = api.counters.writes;
    window->Command1_Click();
    EXPECT_EQ(api.counters.writes, writes);
    EXPECT_EQ(ram(0x12345, 2), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(CodeListTest, AddClearAndEditLines) {
    window->Command2_Click(); // the hint text is not added
    window->Text2->setText(QString());
    window->Command2_Click();
    EXPECT_EQ(window->List1->count(), 0);
    // Any text but an empty one or the hint is accepted as a line; whether it is a code is not
    // checked when it is added.
    window->Text2->setText("not a code");
    window->Command2_Click();
    EXPECT_EQ(lines(window->List1), QStringList{"not a code"});
    // The input stays after adding, so a similar code can be typed by changing a few digits.
    EXPECT_EQ(window->Text2->text(), "not a code");

    window->List1->setCurrentRow(0);
    EXPECT_TRUE(window->Text5->isEnabled());
    // Each change in the editor goes straight into the selected line; there is no separate step
    // that confirms it.
    window->Text5->setText("80000000 0001");
    EXPECT_EQ(lines(window->List1), QStringList{"80000000 0001"});

    // The automatic list has its own editor, Text7, coupled to List4 as Text5 is to List1.
    window->engine().appendLine(CodeList::Automatic, "80000010 0002");
    window->List4->setCurrentRow(0);
    EXPECT_TRUE(window->Text7->isEnabled());
    window->Text7->setText("80000010 0003");
    EXPECT_EQ(lines(window->List4), QStringList{"80000010 0003"});

    // Clearing affects both lists at once. The editors must go off too, for there is no line left
    // that their text could belong to.
    window->Command3_Click();
    EXPECT_EQ(window->List1->count() + window->List4->count(), 0);
    EXPECT_TRUE(window->Text5->text().isEmpty());
    EXPECT_TRUE(window->Text7->text().isEmpty());
    EXPECT_FALSE(window->Text5->isEnabled());
    EXPECT_FALSE(window->Text7->isEnabled());
}

TEST_F(CodeListTest, ClickingALineAndTypingEditsItThroughRealInput) {
    window->engine().append(CodeList::Normal, {"80000000 0001", "80000010 0002"});
    window->engine().appendLine(CodeList::Automatic, "80000020 0003");
    // The click goes to the viewport, where a Qt list receives its mouse events and to which
    // visualItemRect refers.
    const auto clickLine = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    clickLine(window->List1, 1);
    ASSERT_TRUE(window->Text5->isEnabled());
    EXPECT_EQ(window->Text5->text(), "80000010 0002");
    // Removes the last digit, so 0002 becomes 0009 with the next key, and the other line must stay
    // as it is.
    QTest::keyClick(window->Text5, Qt::Key_Backspace);
    QTest::keyClicks(window->Text5, QStringLiteral("9"));
    EXPECT_EQ(lines(window->List1), (QStringList{"80000000 0001", "80000010 0009"}));

    // The automatic list's editor follows clicks only while automatic update is off.
    clickBox(window->Check1);
    clickLine(window->List4, 0);
    EXPECT_FALSE(window->Text7->isEnabled());
    clickBox(window->Check1);
    // Row 0 may still be current from the click before, so the editor has to open on the click
    // itself and not just on a change of row.
    clickLine(window->List4, 0);
    ASSERT_TRUE(window->Text7->isEnabled());
    QTest::keyClick(window->Text7, Qt::Key_Backspace);
    QTest::keyClicks(window->Text7, QStringLiteral("7"));
    EXPECT_EQ(lines(window->List4), QStringList{"80000020 0007"});
}

TEST_F(CodeListTest, ArrowsMoveTheSelectedLinesInOrder) {
    window->engine().append(CodeList::Normal, {"L0", "L1", "L2", "L3", "L4"});
    window->engine().appendLine(CodeList::Automatic, "A0");
    window->List1->item(0)->setSelected(true);
    // Two lines with a gap between them: once L0 is taken out, L2 has moved up from row 2 to row
    // 1, and a move going by the old numbers would take L3 instead.
    window->List1->item(2)->setSelected(true);
    window->Command[1]->click();
    EXPECT_EQ(lines(window->List1), (QStringList{"L1", "L3", "L4"}));
    EXPECT_EQ(lines(window->List4), (QStringList{"A0", "L0", "L2"}));
    // Drops whatever selection the move left behind, so that A0 alone goes back.
    window->List4->clearSelection();
    window->List4->item(0)->setSelected(true);
    window->Command[0]->click();
    // Moved lines are appended at the end of the other list, not put back at the row they came
    // from.
    EXPECT_EQ(lines(window->List1), (QStringList{"L1", "L3", "L4", "A0"}));
}

// ---- Automatic and fast update ---------------------------------------------------------

TEST_F(CodeListTest, TimerTickWritesTheAutomaticCodesOnlyWhileTicked) {
    // The second line announces a repeat of the third. The automatic list passes over both, but
    // the fourth must still be written.
    window->engine().append(CodeList::Automatic,
                            {"80000010 BEEF", "50000202 0000", "80000020 1111", "30000030 0077"});
    // The timer also ticks while automatic update is off, so the handler itself has to check the
    // box before it writes.
    window->Timer1_Timer();
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0, 0})) << "idle ticks write nothing";
    window->Check1->setChecked(true);
    window->Timer1_Timer();
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(ram(0x20, 4), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "repeat pairs are skipped";
    EXPECT_EQ(ram(0x30, 1), (std::vector<std::uint8_t>{0x77}));
    EXPECT_EQ(window->List4->currentRow(), 3);
    EXPECT_FALSE(window->Text7->isEnabled()) << "the editor stays off while automatic";
}

TEST_F(CodeListTest, ATickArrivingWhileAnEarlierTickYieldsIsDropped) {
    window->engine().append(CodeList::Automatic, {"80000010 BEEF", "80000020 CAFE"});
    window->Check1->setChecked(true);
    int nestedWrites = -1;
    onYield = [&] {
        // -1 means that the nested tick has not been tried. The value is set after that tick
        // returns, so a tick that was not dropped but yielded would come back into this hook.
        if (nestedWrites >= 0)
            return;
        const int before = api.counters.writes;
        window->Timer1_Timer();
        nestedWrites = api.counters.writes - before;
    };
    window->Timer1_Timer();
    // Zero rather than -1 shows that the nested tick did run and wrote nothing; the outer one must
    // then still write both of its codes.
    EXPECT_EQ(nestedWrites, 0);
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(ram(0x20, 2), (std::vector<std::uint8_t>{0xFE, 0xCA}));
}

TEST_F(CodeListTest, UpdatePeriodFollowsText3) {
    // The rows run in order on one window. 2.5 gives 2, and the three texts after it, which are
    // not accepted as periods, also leave 2. 65535 is the highest value taken, 0 stops the timer,
    // and 7 starts it again.
    struct Case {
        const char* text;
        int interval;
        bool ticking;
    } cases[] = {{"20", 20, true}, {"2.5", 2, true},       {"abc", 2, true}, {"65536", 2, true},
                 {"-3", 2, true},  {"65535", 65535, true}, {"0", 0, false},  {"7", 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        window->Text3->setText(QString::fromUtf8(c.text));
        // Calls the handler directly, so the period is read even after the row with 0 has stopped
        // the timer.
        window->Timer1_Timer();
        EXPECT_EQ(window->Timer1->interval(), c.interval);
        EXPECT_EQ(window->Timer1->isTicking(), c.ticking);
    }
}

TEST_F(CodeListTest, UpdateModesWalkTheirStateTable) {
    window->engine().append(CodeList::Automatic, {"80000010 BEEF", "80000020 CAFE"});
    // The four controls that could change the automatic list are switched together: off in fast
    // update, on again as soon as it is left.
    auto expectControls = [&](bool editable) {
        EXPECT_EQ(window->List4->isEnabled(), editable);
        EXPECT_EQ(window->Text7->isEnabled(), editable);
        EXPECT_EQ(window->Command[0]->isEnabled(), editable);
        EXPECT_EQ(window->Command[1]->isEnabled(), editable);
    };

    // Idle -> Automatic.
    window->Check1->setChecked(true);
    EXPECT_TRUE(window->Check2->isEnabled());
    EXPECT_TRUE(window->Timer1->isTicking());

    // Automatic -> Fast: the fast loop runs inside Check2's handler; the yields drive the test.
    int passes = 0;
    // Holds the bytes seen in the middle of the loop; after the loop has ended they could no
    // longer tell when they were written.
    std::vector<std::uint8_t> pinned;
    bool sawFastState = false;
    onYield = [&] {
        if (!window->fastLoopRunning())
            return;
        ++passes;
        // Passes 3, 5 and 7 each act on a state that the loop has already run in, with a pass in
        // between for the change to take effect.
        if (passes == 3) {
            // In fast update Timer2 has taken over from Timer1, and the two automatic codes have
            // become two entries in the work list.
            sawFastState = !window->Timer1->isTicking() && window->Timer2->isTicking() &&
                           window->Check2->isChecked() && window->List[0]->count() == 2;
            expectControls(false);
            api.poke(kPid, 0x00A1B200 + 0x10, {0, 0}); // the game changes the value
            window->Command3_Click(); // List Clear leaves the fast work list writing
        } else if (passes == 5) {
            // The bytes were set to 0 two passes earlier, so BEEF can be here again just because
            // the loop wrote it anew, after the automatic list had been cleared.
            pinned = ram(0x10, 2);
            // Fast -> Automatic after fast.
            window->Check2->setChecked(false);
            // Check2 stays off limits while the old loop is still winding down, though Timer1
            // already works again.
            EXPECT_FALSE(window->Check2->isEnabled());
            EXPECT_TRUE(window->Timer1->isTicking());
            EXPECT_FALSE(window->Timer2->isTicking());
            EXPECT_EQ(window->List[0]->count(), 0);
            expectControls(true);
        } else if (passes == 7) {
            // Automatic after fast -> Idle: the loop ends at its next pass.
            window->Check1->setChecked(false);
        }
    };
    // Comes back once the loop has ended, so everything below describes the final state.
    window->Check2->setChecked(true);
    EXPECT_TRUE(sawFastState);
    EXPECT_EQ(passes, 7);
    EXPECT_EQ(pinned, (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_FALSE(window->fastLoopRunning());
    EXPECT_FALSE(window->Check1->isChecked());
    EXPECT_FALSE(window->Check2->isChecked());
    EXPECT_FALSE(window->Check2->isEnabled());
}

TEST_F(CodeListTest, ClearingAutomaticUpdateEndsTheFastLoop) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    window->Check1->setChecked(true);
    int passes = 0;
    onYield = [&] {
        // The count goes up just when the loop is running, because && skips the increment
        // otherwise; yields of other work are left out.
        if (window->fastLoopRunning() && ++passes == 4)
            window->Check1->setChecked(false); // Fast -> Idle
    };
    window->Check2->setChecked(true);
    EXPECT_EQ(passes, 4);
    EXPECT_FALSE(window->fastLoopRunning());
    // Fast update depends on automatic update, so unticking Check1 takes Check2, Timer2 and the
    // work list with it.
    EXPECT_FALSE(window->Check2->isChecked());
    EXPECT_FALSE(window->Timer2->isTicking());
    EXPECT_TRUE(window->List4->isEnabled());
    EXPECT_EQ(window->List[0]->count(), 0);
}

TEST_F(CodeListTest, ClosingTheWindowEndsTheFastLoop) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    window->Check1->setChecked(true);
    int passes = 0;
    onYield = [&] {
        // The loop runs inside the window's own handler; unless the close ended it, setChecked
        // below would not return.
        if (window->fastLoopRunning() && ++passes == 3)
            window->close();
    };
    window->Check2->setChecked(true);
    EXPECT_EQ(passes, 3);
    EXPECT_FALSE(window->fastLoopRunning());
    // Timers that went on after the close would keep writing to the emulator from a window nobody
    // sees.
    EXPECT_FALSE(window->Timer1->isTicking());
    EXPECT_FALSE(window->Timer2->isTicking());
}

TEST_F(CodeListTest, ClosingTheWindowDuringATickEndsTheTick) {
    window->engine().append(CodeList::Automatic,
                            {"80000010 BEEF", "80000020 CAFE", "80000030 F00D"});
    window->Check1->setChecked(true);
    onYield = [&] {
        if (yields == 1) // the tick's yield before its pass
            window->close();
    };
    // The start-up scan has already counted its yields, so the counter starts again and 1 means
    // the first yield of this tick.
    yields = 0;
    window->Timer1_Timer();
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0, 0})) << "no pass after the close";
    EXPECT_EQ(yields, 1);
    window->Timer1_Timer();
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0, 0})) << "a late tick does nothing";
}

// ---- A restarted emulator -----------------------------------------------------------------

class RestartTest : public CodeListTest {
protected:
    // Differs from kPid, so a test can tell from the base's process id that the new process was
    // found.
    static constexpr platform::ProcessId kNewPid = 0x4D3;
    static constexpr std::uint64_t kNewRam = 0x01000000;
    /// The emulator ends and starts again as `pid`, its RAM at kNewRam and other memory where
    /// the old RAM was.
    void restartEmulator(platform::ProcessId pid = kNewPid) {
        // The old process has to be gone first, because `pid` may be the same id again.
        api.exitProcess(kPid);
        addEmulator(pid, "TNKXFS.DAT", kNewRam, kFirstRamSignature);
        // Mapped and zero, so a write still aimed at the old addresses would succeed and be seen,
        // instead of failing unnoticed.
        addRam(pid, 0x00A1B200, QString());
    }
    std::vector<std::uint8_t> newRam(platform::ProcessId pid, std::uint32_t offset) {
        return api.peek(pid, kNewRam + offset, 2);
    }
};

// Unticking the update boxes while a restarted emulator's RAM was searched freed the fast work
// list under the loop that walked it, and texts made from the old base reached the new process.
TEST_F(RestartTest, UntickingDuringTheSearchOfARestartedEmulatorIsSafe) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    window->Check1->setChecked(true);
    int passes = 0;
    bool unticked = false;
    onYield = [&] {
        // The search yields as well. The flag limits the unticking to its first yield, and the
        // return keeps that yield out of the pass count.
        if (window->engine().searching() && !unticked) {
            unticked = true;
            window->Check1->setChecked(false); // fast update off too: its list is emptied
            return;
        }
        // The restart falls between two passes, so it is the loop itself that meets the vanished
        // process and begins the search.
        if (window->fastLoopRunning() && ++passes == 2)
            restartEmulator();
    };
    window->Check2->setChecked(true);
    EXPECT_TRUE(unticked);
    EXPECT_FALSE(window->fastLoopRunning());
    // Unticking stops the writing but not the search, which still records the new process and its
    // base.
    EXPECT_EQ(app->model.basePid(), kNewPid) << "the search went on to its end";
    EXPECT_EQ(api.peek(kNewPid, 0x00A1B200 + 0x10, 2), (std::vector<std::uint8_t>{0, 0}))
        << "nothing made from the old base reached the new process";
    EXPECT_EQ(newRam(kNewPid, 0x10), (std::vector<std::uint8_t>{0, 0}));
}

// Fast update ticked while a restarted emulator's RAM was searched started its loop inside the
// search's yield, which held the search and every write until the loop ended.
TEST_F(RestartTest, FastUpdateTickedDuringTheSearchStartsWhenTheSearchEnds) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    window->Check1->setChecked(true);
    restartEmulator();
    bool ticked = false;
    int fastPasses = 0;
    onYield = [&] {
        // Waits for the moment when the tick below is inside the search; before that, ticking the
        // box would start the loop at once.
        if (window->engine().searching() && !ticked) {
            ticked = true;
            window->Check2->setChecked(true); // returns at once: the loop waits for the search
            EXPECT_FALSE(window->fastLoopRunning());
        } else if (window->fastLoopRunning() && ++fastPasses == 3) {
            window->Check1->setChecked(false);
        }
    };
    window->Timer1_Timer(); // the tick finds the restart and searches the new process
    EXPECT_TRUE(ticked);
    EXPECT_EQ(app->model.basePid(), kNewPid);
    // The postponed loop needs the event loop to start it, so the test lets events run, for 100
    // rounds of 5 ms at most.
    for (int i = 0; i < 100 && fastPasses < 3; ++i)
        QTest::qWait(5);
    EXPECT_EQ(fastPasses, 3) << "the fast loop ran after the search";
    EXPECT_EQ(newRam(kNewPid, 0x10), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(api.peek(kNewPid, 0x00A1B200 + 0x10, 2), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(RestartTest, ASecondRestartUnderTheSameIdIsFollowedAtTheNextTick) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    window->Check1->setChecked(true);
    // The same id is used again, so comparing ids would not reveal that this is another process.
    restartEmulator(kPid);
    window->Timer1_Timer();
    ASSERT_EQ(app->model.baseAddress(), WideAdrs(kNewRam + 0x100));
    EXPECT_EQ(window->lbl_Status->text(), QString());
    // The base is checked after the first tick and the written bytes after this one, so finding
    // the RAM and writing may take a tick each.
    window->Timer1_Timer();
    EXPECT_EQ(newRam(kPid, 0x10), (std::vector<std::uint8_t>{0xEF, 0xBE}));

    api.exitProcess(kPid);
    addEmulator(kPid, "TNKXFS.DAT", 0x00A1B200, kFirstRamSignature); // back where it was
    // The RAM has left kNewRam, but the memory there stays writable, so codes sent to the outdated
    // base would show up in the last check.
    api.addRegion(kPid, kNewRam, 0x200000);
    window->Timer1_Timer();
    // No waiting is needed here: the limit of one search a second applies after a search without a
    // result, and the last one had succeeded.
    EXPECT_EQ(app->model.baseAddress(), WideAdrs(0x00A1B300)) << "searched at once";
    window->Timer1_Timer();
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(newRam(kPid, 0x10), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(RestartTest, WhyCodesAreNotWrittenShowsWithoutAMessageBox) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    window->Check1->setChecked(true);
    api.exitProcess(kPid);
    // The tick runs on its own with nobody at the window, so the reason goes to a label; a message
    // box would come back at every tick.
    window->Timer1_Timer();
    EXPECT_TRUE(window->lbl_Status->isVisibleTo(window));
    EXPECT_EQ(window->lbl_Status->text(), QStringLiteral("エミュレータが見つかりません"));
    addEmulator(kNewPid, "TNKXFS.DAT", kNewRam, QString()); // started, the game not yet
    window->Timer1_Timer();
    EXPECT_EQ(window->lbl_Status->text(), QStringLiteral("RAMが見つかりません"));
    // The game has now started: the signature appears at its usual offset in RAM that was already
    // mapped.
    api.poke(kNewPid, kNewRam + 0x100, hexBytes(kFirstRamSignature));
    QTest::qWait(1100); // a search that found nothing is repeated once a second at most
    window->Timer1_Timer();
    window->Timer1_Timer();
    EXPECT_EQ(newRam(kNewPid, 0x10), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_FALSE(window->lbl_Status->isVisibleTo(window));
    EXPECT_TRUE(prompter.calls.empty());
}

// ---- Through real clicks, with timers that really tick ------------------------------------

/// Closes the modal dialog that is open then (the converter) after `milliseconds`.
void closeModalAfter(int milliseconds, QObject* scope) {
    // The scope object ties the call to the test: if it is destroyed first, Qt drops the pending
    // timer and nothing is closed in a later test.
    QTimer::singleShot(milliseconds, scope, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

TEST_F(CodeListTest, AutomaticUpdateWritesWhileTheConverterOpenedInATickIsOpen) {
    // Guards against a modal dialog opened during a tick's yield silencing automatic update
    // until it is closed.
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    clickBox(window->Check1);
    ASSERT_TRUE(window->Check1->isChecked());
    QObject scope;
    int writesWhileOpen = -1;
    bool opened = false;
    onYield = [&] {
        // Ticks that come while the converter is open yield too and enter this hook again; the
        // flag, set before the dialog opens, sends them straight back.
        if (opened || !window->insideTimer1Tick())
            return;
        opened = true;
        api.poke(kPid, 0x00A1B200 + 0x10, {0, 0}); // the game changes the value
        const int before = api.counters.writes;
        closeModalAfter(100, &scope);
        // Does not return until the timer set above closes the converter, so the counter covers
        // the whole time it was open.
        window->add->trigger(); // the converter, modal, opened inside the tick's yield
        writesWhileOpen = api.counters.writes - before;
        EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    };
    // Waits for a real tick for 200 rounds of 5 ms at most, so a timer that does not run fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && !opened; ++i)
        QTest::qWait(5);
    ASSERT_TRUE(opened) << "no tick came";
    // Three ticks are asked for, well under what 100 ms allow, so a slow machine does not fail the
    // test.
    EXPECT_GE(writesWhileOpen, 2 * 3) << "ticks while the converter was open, 2 bytes each";
}

TEST_F(CodeListTest, Timer2WritesTheFastWorkListWhileAModalDialogSuspendsTheFastLoop) {
    window->engine().append(CodeList::Automatic, {"80000010 BEEF", "30000020 0077"});
    clickBox(window->Check1);
    QObject scope;
    int passes = 0;
    int passesWhileOpen = -1;
    int writesWhileOpen = -1;
    onYield = [&] {
        if (!window->fastLoopRunning())
            return;
        ++passes;
        if (passes == 2) {
            // Both places are zeroed just before the dialog opens, so the values found after it
            // must have been written while it was open.
            api.poke(kPid, 0x00A1B200 + 0x10, {0, 0});
            api.poke(kPid, 0x00A1B200 + 0x20, {0});
            // The loop is stuck in this very hook until the dialog closes. A pass made meanwhile
            // would raise the count, and the difference must be 0.
            const int passesBefore = passes;
            const int before = api.counters.writes;
            closeModalAfter(100, &scope);
            window->add->trigger(); // the fast loop waits in this yield until it is closed
            writesWhileOpen = api.counters.writes - before;
            passesWhileOpen = passes - passesBefore;
            EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
            EXPECT_EQ(ram(0x20, 1), (std::vector<std::uint8_t>{0x77}));
        } else if (passes == 3) {
            clickBox(window->Check1); // Fast -> Idle
        }
    };
    clickBox(window->Check2);
    EXPECT_EQ(passesWhileOpen, 0) << "the fast loop was suspended";
    EXPECT_GE(writesWhileOpen, 3 * 3) << "Timer2 ticks while the dialog was open, 3 bytes each";
    EXPECT_FALSE(window->fastLoopRunning());
    EXPECT_FALSE(window->Timer2->isTicking());
}

TEST_F(CodeListTest, Timer2WritesOnlyWhileAutomaticUpdateIsOnAndThenStopsItself) {
    // Timer2 runs only during fast update, which automatic update switched off ends; a tick that
    // still comes must not write and must stop the timer.
    window->engine().appendFastWork(QStringLiteral("A1B210-EFBE"));
    // An entry is the process address and the bytes in memory order: A1B220 is the RAM start
    // A1B200 plus 0x20. Code 80000010 BEEF would likewise read A1B210-EFBE, already swapped.
    window->engine().appendFastWork(QStringLiteral("A1B220-77"));
    EXPECT_EQ(listLines(window->List[0]), (QStringList{"A1B210-EFBE", "A1B220-77"}))
        << "the mirror";
    clickBox(window->Check1);
    // Switched on by hand, because the timer is wanted here without the fast loop that normally
    // comes with it.
    window->Timer2->setEnabled(true);
    window->Timer2->tick();
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(ram(0x20, 1), (std::vector<std::uint8_t>{0x77}));
    EXPECT_TRUE(window->Timer2->isTicking());

    clickBox(window->Check1); // Check2 was not ticked: nothing else stops Timer2
    // Zeroed again, so a write by the late tick could not hide behind the earlier result.
    api.poke(kPid, 0x00A1B200 + 0x10, {0, 0});
    window->Timer2->tick();
    EXPECT_FALSE(window->Timer2->isTicking());
    EXPECT_EQ(ram(0x10, 2), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(CodeListTest, PeriodZeroStopsTimer1UntilFastUpdateOnAndOffRearmsIt) {
    window->engine().appendLine(CodeList::Automatic, "80000010 BEEF");
    clickBox(window->Check1);
    window->Text3->setText(QStringLiteral("0"));
    // The period is read within a tick, so the 0 takes effect here and not when it is typed.
    window->Timer1->tick();
    ASSERT_FALSE(window->Timer1->isTicking()) << "a tick read the period 0";
    window->Text3->setText(QStringLiteral("5"));
    // A stopped timer does not pass the tick on to its handler, so the 5 in the field goes unread.
    window->Timer1->tick();
    EXPECT_FALSE(window->Timer1->isTicking()) << "no tick reads the new period";

    bool armedInFast = false;
    bool tickingAfterFast = false;
    onYield = [&] {
        // Both conditions are needed: once Check2 is unticked the loop may still run, and the
        // steps below must not be repeated.
        if (!window->fastLoopRunning() || !window->Check2->isChecked())
            return;
        // Entering fast update has already taken over the period 5, but Timer1 stays still as long
        // as Timer2 does its work.
        armedInFast = window->Timer1->interval() == 5 && !window->Timer1->isTicking();
        clickBox(window->Check2); // Fast -> Automatic after fast: Timer1 runs again
        tickingAfterFast = window->Timer1->isTicking() && window->Timer1->interval() == 5;
        clickBox(window->Check1); // and the loop ends
    };
    clickBox(window->Check2);
    EXPECT_TRUE(armedInFast);
    EXPECT_TRUE(tickingAfterFast);
    EXPECT_FALSE(window->fastLoopRunning());
}

} // namespace
} // namespace tobimaru::ui::testing
