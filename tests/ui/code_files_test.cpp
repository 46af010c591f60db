// Code text files (the menu "コードのテキストを開く") and the code-collection browser FrmIni, on
// the fake backend with collection folders made by each test.

#include "codes/text_file.h"
#include "form_input.h"
#include "forms_fixture.h"
#include "process/ansi_text.h"
#include "ui/FrmIni.h"
#include "ui/fm_Search2.h"
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tobimaru::ui::testing {
namespace {

constexpr platform::ProcessId kPid = 0x4D2;
// Description and pattern alternate, separated by '|', with a closing '|'; qtFileFilter turns this
// form into Qt's own.
const QString kFilter = QStringLiteral("Text Files(*.txt)|*.txt|すべてのファイル(*.*)|*.*|");

// Main window attached to a fake emulator, plus a temporary folder. Google Test builds a new
// fixture object for each test, so files and lists do not carry over from one test to the next.
class CodeFilesTest : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kFirstRamSignature);
        app->model.attach(kPid);
        window = &app->showMainWindow();
        window->Text4->setText(QStringLiteral("TNKXFS.DAT"));
        // 0x100 above the RAM address given to addEmulator: shows that attaching worked before a
        // test relies on it. A failure here ends just this function, so derived fixtures check
        // HasFatalFailure.
        ASSERT_EQ(window->Text1->text(), "20000100");
    }
    // Writes the bytes as they are, with no line-end translation, and replaces a file of the same
    // name. f closes on return, so the content is on disk before the path is used. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    /// Opens a file through the menu, answering the dialog with `path`.
    void openThroughMenu(const QString& path) {
        // Queued first, because the dialog is answered from this queue while trigger() runs.
        prompter.files.push_back(path);
        window->m2->trigger();
    }

    QTemporaryDir dir;
    fm_Search2* window = nullptr;
};

// ---- Code text files --------------------------------------------------------------------

TEST_F(CodeFilesTest, FileLinesFollowTheListInOrder) {
    // Lines already present show that opening a file appends and does not replace.
    window->engine().append(CodeList::Normal, {"80000000 0001", "80000002 0002"});
    const QString path = file("three.txt", "80012345 ABCD\r\n30012347 00EF\r\n80012349 1234\r\n");
    openThroughMenu(path);
    EXPECT_EQ(prompter.fileFilters, std::vector<QString>{kFilter});
    EXPECT_EQ(lines(window->List1), (QStringList{"80000000 0001", "80000002 0002", "80012345 ABCD",
                                                 "30012347 00EF", "80012349 1234"}));
    // Loaded again, added again.
    openThroughMenu(path);
    // 2 lines from the start plus 3 from each of the two loads; repeated lines are kept.
    EXPECT_EQ(window->List1->count(), 8);
    EXPECT_TRUE(prompter.calls.empty());
}

// The breaks are LF, LF and CR, so the reader has to accept either one alone; the LF pair yields
// the empty line.
TEST_F(CodeFilesTest, LinesArriveUnchanged) {
    // A Shift-JIS title, an empty line, a line longer than the typing limit, and a last line
    // without a break.
    openThroughMenu(file("codes.txt", "[\x96\xB3\x8C\xC0]\n\n80012345 ABCD longer than 13\r"
                                      "30012347 00EF"));
    // Four lines: the text after the last CR counts though no break follows it.
    EXPECT_EQ(lines(window->List1), (QStringList{QStringLiteral("[無限]"), "",
                                                 "80012345 ABCD longer than 13", "30012347 00EF"}));
    openThroughMenu(file("empty.txt", ""));
    EXPECT_EQ(window->List1->count(), 4) << "an empty file adds nothing";
}

// A dialog can be left in two ways, with no answer at all or with an empty path, and both must
// leave the list alone.
TEST_F(CodeFilesTest, CancelledDialogDoesNothing) {
    window->engine().appendLine(CodeList::Normal, "80000000 0001");
    prompter.files.push_back(std::nullopt);
    window->m2->trigger();
    prompter.files.push_back(QString());
    window->m2->trigger();
    // The dialog did open both times, so the unchanged list comes from the answers and not from a
    // dead menu item.
    EXPECT_EQ(prompter.fileFilters.size(), 2u);
    EXPECT_EQ(lines(window->List1), QStringList{"80000000 0001"});
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(CodeFilesTest, FileThatCannotBeReadGivesAMessage) {
    window->engine().appendLine(CodeList::Normal, "80000000 0001");
    // Each row is a path and the reason its message must contain. The two size rows are one byte
    // over their limit, so a check that is off by one shows up. The binary row gives its length,
    // 6, because a QByteArray made from the literal alone would stop at the first zero byte.
    struct Case {
        const char* label;
        QString path;
        const char* reason;
    } const cases[] = {
        {"vanished file", dir.filePath("gone.txt"), "ファイルが見つかりません。"},
        {"a folder", dir.path(), "ファイルではありません。"},
        {"a disk image", file("disk.img", QByteArray(kMaxTextFileBytes + 1, '\x80')),
         "ファイルが大きすぎます"},
        {"no line breaks", file("blob.dat", QByteArray(kMaxTextLineBytes + 1, '\x88')),
         "行が長すぎます"},
        {"binary", file("prog.exe", QByteArray("MZ\x90\0\x03\0", 6)),
         "テキストファイルではありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Emptied per case, so the count of 1 below is this file's message alone.
        prompter.calls.clear();
        openThroughMenu(c.path);
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_TRUE(prompter.calls[0].text.startsWith(
            QStringLiteral("ファイルを読み込めませんでした。\r") + c.path + QStringLiteral("\r")))
            << prompter.calls[0].text.toStdString();
        EXPECT_TRUE(prompter.calls[0].text.contains(QString::fromUtf8(c.reason)));
        EXPECT_EQ(prompter.calls[0].title, kAppTitle);
        // The line from before is still the sole one: a refused file adds no part of itself.
        EXPECT_EQ(lines(window->List1), QStringList{"80000000 0001"});
    }
    EXPECT_TRUE(window->isEnabled());
}

// ---- Saving both code lists ----------------------------------------------------------------

TEST_F(CodeFilesTest, SaveItemFollowsOpen) {
    const QList<QAction*> items = window->Menu_Dump->actions();
    const auto at = items.indexOf(window->m2);
    // indexOf gives -1 for a missing action; this and the next check keep items[at + 1] in range.
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, items.size());
    EXPECT_EQ(items[at + 1], window->m3);
    EXPECT_EQ(window->m3->text(), QStringLiteral("コードのテキストを保存"));
    EXPECT_EQ(window->m3->objectName(), "m3");
}

TEST_F(CodeFilesTest, SavedListsOpenIntoTheSameLists) {
    // A comment in Japanese, an empty line and codes of both lists: what a save could lose or put
    // in the wrong list.
    const QStringList normal{"80000000 0001", QStringLiteral("'無限"), "", "30000004 00FF"};
    const QStringList automatic{"D0000008 0001", "80000010 0000FFFF"};
    window->engine().append(CodeList::Normal, normal);
    window->engine().append(CodeList::Automatic, automatic);
    const QString path = dir.filePath("saved.txt");
    prompter.savePaths.push_back(path);
    window->m3->trigger();
    EXPECT_EQ(prompter.saveFilters, std::vector<QString>{kFilter});
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_EQ(lines(window->List1), normal) << "saving leaves the lists as they are";

    window->engine().clearLists();
    openThroughMenu(path);
    EXPECT_EQ(lines(window->List1), normal);
    EXPECT_EQ(lines(window->List4), automatic);
    EXPECT_TRUE(prompter.calls.empty());

    // The file is CP932 text with CR LF, readable by any editor and by older versions.
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("80000000 0001\r\n'\x96\xB3\x8C\xC0\r\n\r\n"));
}

TEST_F(CodeFilesTest, SaveCancelledOrFailing) {
    window->engine().appendLine(CodeList::Normal, "80000000 0001");
    prompter.savePaths.push_back(std::nullopt);
    window->m3->trigger();
    EXPECT_TRUE(prompter.calls.empty());

    // The parent folder does not exist, so the file cannot be created.
    const QString path = dir.filePath("no-such-folder/codes.txt");
    prompter.savePaths.push_back(path);
    window->m3->trigger();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(prompter.calls[0].text.startsWith(
        QStringLiteral("ファイルを保存できませんでした。\r") + path))
        << prompter.calls[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(QtFileFilter, DescriptionAndPatternPairs) {
    EXPECT_EQ(qtFileFilter(kFilter), QStringLiteral("Text Files(*.txt);;すべてのファイル(*.*)"));
    // A description without its pattern gets it added in brackets, with ';' turned into the space
    // Qt expects between patterns; the first filter already names its patterns and keeps its
    // descriptions as they are.
    EXPECT_EQ(qtFileFilter(QStringLiteral("Codes|*.txt;*.cod|")),
              QStringLiteral("Codes (*.txt *.cod)"));
}

// ---- The collection browser ---------------------------------------------------------------

/// CP932 bytes of a file's lines, CR LF after each.
QByteArray collectionFile(const QStringList& fileLines) {
    QByteArray bytes;
    for (const QString& line : fileLines)
        bytes += textToAnsi(line) + "\r\n";
    return bytes;
}

// Adds a collection folder whose files cover the edge cases of sections, and opens the browser on
// it. A section runs from its [header] to the next one; a bare [] ends the sections of a file.
class BrowserTest : public CodeFilesTest {
protected:
    void SetUp() override {
        CodeFilesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; going on would use a
        // window that may be null.
        if (HasFatalFailure())
            return;
        // Six lines in all, two headers and the closing [] among them; later tests count on these
        // numbers.
        file("Example", collectionFile({"[Infinite energy]", "'Player 1", "80012345 03E7",
                                        "[Max money]", "30054321 0063", "[]"}));
        // Holds a line before the first header, the same header twice, a code with text behind it,
        // an empty line, and a section after [] that must stay hidden.
        file("More", collectionFile({"'before any section", "[Twice]", "80000000 0001", "[Long]",
                                     "80012345 03E7 hp 999", "", "[Twice]", "80000004 0004", "[]",
                                     "[Hidden]", "80000008 0008"}));
        // No closing [] and no final line break: the section has to end with the file.
        file(QStringLiteral("最後"), "[End]\r\n'runs to the end\r\n80000010 0010");
        // Has an extension, unlike the files above, and must not be listed from a collection
        // folder.
        file("notes.txt", "[Not listed]\r\n");
        window->collectionFolders = {dir.path(), {}, {}};
        // The emulators' folders of the machine running the tests are not listed.
        window->cheatFolders.clear();
    }

    /// Opens the browser through the menu as the user does.
    FrmIni* openBrowser() {
        // trigger() returns with the browser still open, so the test can drive it; it is found as
        // the active modal window.
        window->m5->trigger();
        auto* browser = qobject_cast<FrmIni*>(QApplication::activeModalWidget());
        EXPECT_NE(browser, nullptr) << "no modal browser";
        return browser;
    }
    // Clicks the first item with exactly this text; for a later item with the same text, click by
    // row. visualItemRect is in viewport coordinates, so the viewport gets the click, not the
    // list.
    void click(QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.front()).center());
    }
};

TEST_F(BrowserTest, OpensBesideTheMainWindowWithItsControls) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(browser->windowTitle(), "Tobimaru");
    // Sizes are given in twips, 15 to a pixel here: 357 by 325 pixels.
    EXPECT_EQ(browser->size(), QSize(5355 / 15, 4875 / 15));
    const QRect mainFrame = window->frameGeometry();
    // x + width is the first column beyond the frame; QRect::right() would be one less.
    EXPECT_EQ(browser->frameGeometry().topLeft(),
              QPoint(mainFrame.x() + mainFrame.width(), mainFrame.y()));

    // File1, for example, must lie at 120/15 = 8, 480/15 = 32 and measure 193 by 90 pixels. A null
    // caption means there is no button text to compare.
    struct Place {
        const char* name;
        QRect twips;
        const char* caption;
    } const places[] = {
        {"txt_Filter", {120, 120, 2895, 300}, nullptr},
        {"File1", {120, 480, 2895, 1350}, nullptr},
        {"List3", {120, 1920, 2895, 2220}, nullptr},
        {"List1", {3120, 120, 2055, 4560}, nullptr},
        {"Command1", {120, 4320, 1575, 495}, "閉じる"},
        {"Command2", {1680, 4320, 1335, 495}, "追加"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* control = browser->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(control->geometry(), QRect(p.twips.x() / 15, p.twips.y() / 15,
                                             p.twips.width() / 15, p.twips.height() / 15));
        if (p.caption) {
            EXPECT_EQ(qobject_cast<QPushButton*>(control)->text(), QString::fromUtf8(p.caption));
        }
    }
    // Holds the lines of the chosen file for the visible lists, and is itself not shown.
    EXPECT_FALSE(browser->List2->isVisible());
    EXPECT_EQ(lines(browser->File1), (QStringList{"Example", "More", QStringLiteral("最後")}));
    EXPECT_TRUE(prompter.calls.empty());

    // Modal: the main window takes no input while the browser is open. The click goes through
    // the window system, where modality blocks it (a click sent to the widget would not be).
    window->Text2->setText(QStringLiteral("80000000 0001"));
    // Converted to window coordinates, since the click goes to the window and not to the button.
    const QPoint addToList = window->Command2->mapTo(window, window->Command2->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, addToList);
    EXPECT_EQ(window->List1->count(), 0);
    browser->close();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, addToList);
    // The same click now adds the line, so the earlier one was blocked and did not simply miss.
    EXPECT_EQ(window->List1->count(), 1);
}

TEST_F(BrowserTest, TheExampleFile) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    window->engine().appendLine(CodeList::Normal, "80000000 0001");
    click(browser->File1, "Example");
    EXPECT_EQ(lines(browser->List3), (QStringList{"[Infinite energy]", "[Max money]"}));
    // The hidden list has the file's six lines, headers and [] included; List3 offers just the two
    // named headers.
    EXPECT_EQ(browser->List2->count(), 6);
    EXPECT_EQ(browser->List1->count(), 0);

    click(browser->List3, "[Infinite energy]");
    EXPECT_EQ(lines(browser->List1), (QStringList{"'Player 1", "80012345 03E7"}));
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    // The comment line is shown in the browser but not added to the codes.
    EXPECT_EQ(lines(window->List1), (QStringList{"80000000 0001", "80012345 03E7"}));

    click(browser->List3, "[Max money]");
    EXPECT_EQ(lines(browser->List1), QStringList{"30054321 0063"});
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    // A second press adds the code again; duplicates are not filtered.
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    EXPECT_EQ(lines(window->List1),
              (QStringList{"80000000 0001", "80012345 03E7", "30054321 0063", "30054321 0063"}));
    EXPECT_TRUE(browser->isVisible()) << "the window stays open after adding";
    EXPECT_TRUE(prompter.calls.empty());
    browser->close();
}

TEST_F(BrowserTest, SectionsOfAnotherFile) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    click(browser->File1, "Example");
    click(browser->List3, "[Max money]");
    ASSERT_EQ(browser->List1->count(), 1);

    click(browser->File1, "More");
    EXPECT_EQ(browser->List1->count(), 0) << "choosing another file empties the lines";
    EXPECT_EQ(lines(browser->List3), (QStringList{"[Twice]", "[Long]", "[Twice]"}))
        << "a header after [] is not offered";

    // By row, because click() would pick the first [Twice].
    QTest::mouseClick(browser->List3->viewport(), Qt::LeftButton, {},
                      browser->List3->visualItemRect(browser->List3->item(2)).center());
    // The second [Twice] holds 80000004 0004, but the section is looked up by its header text, so
    // the first one's line appears.
    EXPECT_EQ(lines(browser->List1), QStringList{"80000000 0001"}) << "equal headers: the first";

    click(browser->List3, "[Long]");
    EXPECT_EQ(lines(browser->List1), (QStringList{"80012345 03E7 hp 999", ""}));
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    // 8 digits, a space and 4 digits make 13 characters, so " hp 999" falls away.
    EXPECT_EQ(lines(window->List1), (QStringList{"80012345 03E7", ""}))
        << "cut to 13 characters; an empty line is added empty";

    click(browser->File1, QStringLiteral("最後"));
    click(browser->List3, "[End]");
    EXPECT_EQ(lines(browser->List1), (QStringList{"'runs to the end", "80000010 0010"}));
    browser->close();
}

// Guards against the hidden list keeping the lines of the file chosen before: a section whose
// header both files have then showed and added the earlier file's lines.
TEST_F(BrowserTest, AnotherFileReplacesTheHiddenLines) {
    // Shares the header [Max money] with Example but has 00FF where that has 0063, so stale lines
    // would show.
    file("Sequel", collectionFile({"[Max money]", "30054321 00FF", "[]"}));
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    click(browser->File1, "Example");
    ASSERT_EQ(browser->List2->count(), 6);

    click(browser->File1, "Sequel");
    EXPECT_EQ(lines(browser->List2), (QStringList{"[Max money]", "30054321 00FF", "[]"}));
    click(browser->List3, "[Max money]");
    EXPECT_EQ(lines(browser->List1), QStringList{"30054321 00FF"});
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    EXPECT_EQ(lines(window->List1), QStringList{"30054321 00FF"});

    click(browser->File1, "Example");
    EXPECT_EQ(browser->List2->count(), 6);
    click(browser->List3, "[Max money]");
    EXPECT_EQ(lines(browser->List1), QStringList{"30054321 0063"});
    browser->close();
}

TEST_F(BrowserTest, CloseBringsTheMainWindowBack) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    // Turns null when the browser is destroyed, which tells deletion from mere hiding.
    QPointer<FrmIni> guard(browser);
    QTest::mouseClick(browser->Command1, Qt::LeftButton);
    EXPECT_FALSE(browser->isVisible());
    // Deferred deletion waits for an event loop, which the test does not run, so the event is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "closed and unloaded";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());

    // A new opening starts afresh; the Escape key closes and unloads it as well.
    browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->List3->count(), 0);
    EXPECT_EQ(browser->File1->currentRow(), -1);
    guard = browser;
    // Sent to the file list, so Escape must also work while that list handles the keys.
    QTest::keyClick(browser->File1, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(BrowserTest, FocusAloneChoosesNoFile) {
    // Guards against the file list reading its first file when it merely takes the focus.
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    // A widget gets the focus only in an active window; the ASSERT below makes sure it arrived, as
    // the checks after it would otherwise prove nothing.
    browser->activateWindow();
    browser->File1->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(browser->File1->hasFocus());
    EXPECT_EQ(browser->File1->currentRow(), -1);
    EXPECT_EQ(browser->List2->count(), 0);
    // The keyboard still chooses: the arrow key takes the first file.
    QTest::keyClick(browser->File1, Qt::Key_Down);
    EXPECT_EQ(browser->File1->currentRow(), 0);
    EXPECT_EQ(browser->List3->count(), 2);
    browser->close();
}

TEST_F(BrowserTest, MissingFolderLeavesTheWindowUsable) {
    // Replaces the folder from SetUp; the browser must be opened after this to look there.
    window->collectionFolders = {dir.filePath(QStringLiteral("no-such-folder")), {}, {}};
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(prompter.calls[0].text.startsWith(
        QStringLiteral("コード集のフォルダが見つかりません。\r") +
        QDir::toNativeSeparators(window->collectionFolders.besideProgram)));
    EXPECT_EQ(browser->File1->count(), 0);
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    EXPECT_EQ(window->List1->count(), 0);
    QTest::mouseClick(browser->Command1, Qt::LeftButton);
    EXPECT_FALSE(browser->isVisible());
}

TEST_F(BrowserTest, NoFolderAtAllNamesEachPlaceLookedIn) {
    const QString beside = dir.filePath(QStringLiteral("bin/ini"));
    const QString user = dir.filePath(QStringLiteral("home/tobimaru/ini"));
    const QString installed = dir.filePath(QStringLiteral("share/tobimaru/ini"));
    window->collectionFolders = {beside, user, {installed}};
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(prompter.calls.size(), 1u);
    // The places in the order of the fields: beside the program, the user's folder, then the
    // installed one; the text lists them one per line.
    const QStringList places{QDir::toNativeSeparators(beside), QDir::toNativeSeparators(user),
                             QDir::toNativeSeparators(installed)};
    EXPECT_EQ(prompter.calls[0].text,
              QStringLiteral("コード集のフォルダが見つかりません。\r") + places.join('\r') +
                  QStringLiteral("\rコード集のファイルはこのフォルダに置いてください。"));
    EXPECT_EQ(browser->File1->count(), 0);
    browser->close();
}

TEST_F(BrowserTest, FilesOfTwoFoldersReadFromTheirOwn) {
    // Each listed file is read from the folder it was found in, not from the first folder.
    QTemporaryDir installed;
    ASSERT_TRUE(installed.isValid());
    QFile sample(installed.filePath(QStringLiteral("Sample")));
    ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
    sample.write(collectionFile({"[Installed]", "80000020 0020"}));
    // Closed now so the content is written out before the browser reads it.
    sample.close();
    // The first folder is missing, but the others exist, so no message is due.
    window->collectionFolders = {
        dir.filePath(QStringLiteral("no-portable-copy")), dir.path(), {installed.path()}};
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(prompter.calls.empty());
    // Folder by folder: Sample comes after the last file of dir.path() and is not sorted in among
    // them.
    EXPECT_EQ(listLines(browser->File1), (QStringList{"Example", "More", "最後", "Sample"}));
    click(browser->File1, "Sample");
    EXPECT_EQ(listLines(browser->List3), QStringList{"[Installed]"});
    click(browser->File1, "Example");
    EXPECT_EQ(listLines(browser->List3), (QStringList{"[Infinite energy]", "[Max money]"}));
    browser->close();
}

TEST_F(BrowserTest, UnreadableFileLeavesTheWindowUsable) {
    // The length 8 is 5 characters and 3 zero bytes; without it the array would end before the
    // zeros.
    file("Broken", QByteArray("[A]\r\n\0\0\0", 8));
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    click(browser->File1, "Example");
    // Fills the lists first, so it can be seen that the failed read empties them.
    click(browser->List3, "[Infinite energy]");
    ASSERT_EQ(browser->List1->count(), 2);

    click(browser->File1, "Broken");
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(
        prompter.calls[0].text.contains(QStringLiteral("Broken\rテキストファイルではありません。")))
        << prompter.calls[0].text.toStdString();
    EXPECT_EQ(browser->List1->count(), 0);
    EXPECT_EQ(browser->List3->count(), 0);

    // A file removed after the folder was listed.
    ASSERT_TRUE(QFile::remove(dir.filePath("More")));
    // Still in the list, which was filled when the browser opened; the read is what fails.
    click(browser->File1, "More");
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_TRUE(prompter.calls[1].text.contains(QStringLiteral("ファイルが見つかりません。")));

    click(browser->File1, "Example");
    EXPECT_EQ(browser->List3->count(), 2) << "still usable";
    browser->close();
}

// ---- The emulators' cheat files --------------------------------------------------------------

class CheatFilesTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(cheats.isValid());
        // The count says 3 but two cheats follow, and two are listed. '+' separates both whole
        // codes and address from value, and the tests expect either form to give one code per
        // line.
        cheat("Game (USA).cht",
              "cheats = 3\n\ncheat0_desc = \"Max HP\"\ncheat0_code = "
              "\"8009A5D4+03E7+3009A5D8+0063\"\n"
              "cheat0_enable = false\n\ncheat1_desc = \"Money\"\n"
              "cheat1_code = \"D0014A40 52AD+80131E0A 0000FFFF\"\ncheat1_enable = true\n");
        // Stage\Select picks from options, Lives has an open value of four digits, and Turbo has a
        // D4 line in the middle that is refused.
        cheat("SLUS-00001.cht",
              "; Game (USA)\r\n[Stage\\Select]\r\nType = Gameshark\r\nActivation = Manual\r\n"
              "Option = Forest:1\r\nOption = Castle:0x1F\r\n800B1234 00??\r\n\r\n"
              "[Lives]\r\nType = Gameshark\r\n800B2000 ????\r\n\r\n"
              "[Turbo]\r\n80010000 0001\r\nD4000000 0010\r\n80010002 0002\r\n");
        cheat("Game (USA) (Xploder).cht", "cheats = 1\ncheat0_desc = \"X\"\ncheat0_code = \"1\"\n");
        // Here '#' starts a cheat's name and the codes follow on their own lines.
        cheat("SLUS_000.02.txt", "#Infinite HP\r\n80010000 0064\r\n");
        window->cheatFolders = {cheats.path()};
    }
    void cheat(const QString& name, const QByteArray& bytes) {
        QFile f(cheats.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    /// Opens the browser, types `filter`, then clicks the file and the cheat.
    FrmIni* choose(const QString& filter, const QString& fileName, const QString& cheatName) {
        FrmIni* browser = openBrowser();
        if (!browser)
            return nullptr;
        QTest::keyClicks(browser->txt_Filter, filter);
        click(browser->File1, fileName);
        click(browser->List3, cheatName);
        return browser;
    }

    QTemporaryDir cheats;
};

TEST_F(CheatFilesTest, ListedAfterTheCollectionAndFiltered) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    // Cheat files come after the collection, in name order of their own.
    EXPECT_EQ(lines(browser->File1),
              (QStringList{"Example", "More", QStringLiteral("最後"), "Game (USA) (Xploder).cht",
                           "Game (USA).cht", "SLUS-00001.cht", "SLUS_000.02.txt"}));
    // The filter ignores case, matches anywhere in the name and covers collection files too.
    struct Case {
        const char* typed;
        QStringList files;
    } const cases[] = {
        {"usa", {"Game (USA) (Xploder).cht", "Game (USA).cht"}},
        {"SLUS", {"SLUS-00001.cht", "SLUS_000.02.txt"}},
        {"mor", {"More"}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        browser->txt_Filter->clear();
        QTest::keyClicks(browser->txt_Filter, QString::fromUtf8(c.typed));
        EXPECT_EQ(lines(browser->File1), c.files);
    }
    // The chosen file stays chosen while the filter keeps it, and its cheats stay.
    browser->txt_Filter->clear();
    click(browser->File1, "SLUS_000.02.txt");
    ASSERT_EQ(lines(browser->List3), QStringList{"Infinite HP"});
    QTest::keyClicks(browser->txt_Filter, "000.02");
    EXPECT_EQ(browser->File1->currentItem()->text(), "SLUS_000.02.txt");
    EXPECT_EQ(lines(browser->List3), QStringList{"Infinite HP"});
    // Appended to what is there: the filter is now 000.02x, which no file matches.
    QTest::keyClicks(browser->txt_Filter, "x");
    EXPECT_EQ(browser->File1->count(), 0);
    EXPECT_EQ(browser->List3->count(), 0) << "a file the filter drops is no longer chosen";
    EXPECT_TRUE(prompter.calls.empty());
    browser->close();
}

TEST_F(CheatFilesTest, CheatLinesArriveWhole) {
    FrmIni* browser = choose("usa", "Game (USA).cht", "Money");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(lines(browser->List3), (QStringList{"Max HP", "Money"}));
    EXPECT_EQ(lines(browser->List1), (QStringList{"D0014A40 52AD", "80131E0A 0000FFFF"}));
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    // 17 characters for the second line, beyond the 13 at which lines of collection files are cut.
    EXPECT_EQ(lines(window->List1), (QStringList{"D0014A40 52AD", "80131E0A 0000FFFF"}))
        << "not cut to 13 characters";
    click(browser->List3, "Max HP");
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    // Address and value, joined by '+' in the file, arrive with a space between them.
    EXPECT_EQ(lines(window->List1), (QStringList{"D0014A40 52AD", "80131E0A 0000FFFF",
                                                 "8009A5D4 03E7", "3009A5D8 0063"}));

    // The usa filter would hide the file clicked next.
    browser->txt_Filter->clear();
    click(browser->File1, "SLUS_000.02.txt");
    click(browser->List3, "Infinite HP");
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    ASSERT_EQ(window->List1->count(), 5);
    EXPECT_EQ(window->List1->item(4)->text(), "80010000 0064");
    EXPECT_TRUE(prompter.calls.empty());
    browser->close();
}

TEST_F(CheatFilesTest, QuestionMarksAskForTheValue) {
    FrmIni* browser = choose("SLUS-", "SLUS-00001.cht", "Lives");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(lines(browser->List3), (QStringList{"Stage\\Select", "Lives", "Turbo"}));

    struct Case {
        const char* label;
        const char* cheat;
        std::optional<QString> typed;
        const char* asked;
        QStringList added;
        const char* message;
    } const cases[] = {
        {"hex value",
         "Lives",
         QStringLiteral("3e7"),
         "値を16進数で入力してください。",
         {"800B2000 03E7"},
         nullptr},
        {"cancelled", "Lives", std::nullopt, "値を16進数で入力してください。", {}, nullptr},
        {"not hex",
         "Lives",
         QStringLiteral("zz"),
         "値を16進数で入力してください。",
         {},
         "値が正しくありません。"},
        {"too large",
         "Lives",
         QStringLiteral("10000"),
         "値を16進数で入力してください。",
         {},
         "値が正しくありません。"},
        {"option by number",
         "Stage\\Select",
         QStringLiteral("2"),
         "1: Forest\r2: Castle",
         {"800B1234 001F"},
         nullptr},
        {"option out of range",
         "Stage\\Select",
         QStringLiteral("3"),
         "1: Forest\r2: Castle",
         {},
         "値が正しくありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window->engine().clearLists();
        prompter.calls.clear();
        prompter.inputs.push_back(c.typed);
        click(browser->List3, QString::fromUtf8(c.cheat));
        QTest::mouseClick(browser->Command2, Qt::LeftButton);
        ASSERT_GE(prompter.calls.size(), 1u);
        EXPECT_TRUE(prompter.calls[0].text.contains(QString::fromUtf8(c.asked)))
            << prompter.calls[0].text.toStdString();
        EXPECT_EQ(prompter.calls[0].title, QString::fromUtf8(c.cheat));
        // One call for the question, and a second for a refused answer.
        EXPECT_EQ(prompter.calls.size(), c.message ? 2u : 1u);
        // The EXPECT above does not stop the test, so the size is checked again before indexing.
        if (c.message && prompter.calls.size() == 2) {
            EXPECT_TRUE(prompter.calls[1].text.startsWith(QString::fromUtf8(c.message)));
        }
        EXPECT_EQ(lines(window->List1), c.added);
    }
    EXPECT_TRUE(prompter.inputs.empty());
    browser->close();
}

TEST_F(CheatFilesTest, RefusedLineAddsNothingOfTheCheat) {
    window->engine().appendLine(CodeList::Normal, "80000000 0001");
    FrmIni* browser = choose(QString(), "SLUS-00001.cht", "Turbo");
    ASSERT_NE(browser, nullptr);
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    ASSERT_EQ(prompter.calls.size(), 1u);
    // Turbo has other lines before and after the refused one; adding those alone would give half a
    // cheat, so the message names the line and nothing is added.
    EXPECT_EQ(
        prompter.calls[0].text,
        QStringLiteral("次の行は使えないため、このコードは追加しません。\rTurbo\rD4000000 0010"));
    EXPECT_EQ(lines(window->List1), QStringList{"80000000 0001"});
    browser->close();
}

TEST_F(CheatFilesTest, CartridgeFilesAreRefused) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    click(browser->File1, "Game (USA) (Xploder).cht");
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(prompter.calls[0].text.contains("Game (USA) (Xploder).cht"));
    EXPECT_TRUE(prompter.calls[0].text.startsWith(QStringLiteral("このファイルのコードは暗号化")));
    // The file is refused as a whole at the click, so there is no cheat to choose and the button
    // has nothing to add.
    EXPECT_EQ(browser->List3->count(), 0);
    EXPECT_EQ(browser->List2->count(), 0);
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    EXPECT_EQ(window->List1->count(), 0);
    browser->close();
}

} // namespace
} // namespace tobimaru::ui::testing
