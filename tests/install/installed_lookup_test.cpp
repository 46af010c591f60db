// Run from the bin folder of an installation (install_test.cmake copies it there): the code
// collection and the known-emulator list are found as the installed program finds them, through
// the main window's menu, with the user's folder in a home of the test's own.

#include "codes/code_collection.h"
#include "form_input.h"
#include "forms_fixture.h"
#include "process/known_emulators.h"
#include "ui/FrmIni.h"
#include "ui/fm_Search2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace tobimaru::ui::testing {
namespace {

constexpr platform::ProcessId kPid = 0x4D2;

// The paths are worked out from where the test executable lies, and the main window is opened on
// an attached process, so each test body can begin at the menu. FormsFixture::SetUp has to run
// first because `app` is used here, and its TearDown runs last.
class InstalledLookup : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        const QString programFolder = QCoreApplication::applicationDirPath();
        // An executable in /opt/t/bin gives the prefix /opt/t and the installed folder
        // /opt/t/share/tobimaru/ini. Cleaning away the ".." matters because the emulator list test
        // compares whole path strings.
        prefix = QDir::cleanPath(programFolder + QStringLiteral("/.."));
        installed = prefix + QStringLiteral("/share/tobimaru/ini");
        if (!QFileInfo::exists(installed))
            GTEST_SKIP() << "not run from an installation: no " << installed.toStdString()
                         << " (install_test.cmake runs this test from one)";
        userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/tobimaru/ini");
        ASSERT_TRUE(userFolder.startsWith(QDir::cleanPath(prefix + QStringLiteral("/home"))))
            << "the user's folder must lie in the test's own home: " << userFolder.toStdString();
        // Files left by an earlier run would appear in the browser, and the sample test expects
        // the list to be exactly StandIn.
        QDir(userFolder).removeRecursively();

        addEmulator(kPid, "TNKXFS.DAT", 0x20000000, kFirstRamSignature);
        app->model.attach(kPid);
        window = &app->showMainWindow();
    }
    void TearDown() override {
        if (!userFolder.isEmpty())
            QDir(userFolder).removeRecursively();
        FormsFixture::TearDown();
    }

    // The modal widget is looked up after trigger() has returned, so this relies on the menu
    // action leaving the browser open instead of blocking until it closes. A fatal ASSERT cannot
    // be used in a function that returns a value, so a failed cast gives null and the callers
    // assert on it.
    FrmIni* openBrowser() {
        window->m5->trigger();
        auto* browser = qobject_cast<FrmIni*>(QApplication::activeModalWidget());
        EXPECT_NE(browser, nullptr) << "no modal browser";
        return browser;
    }
    QString prefix, installed, userFolder;
    fm_Search2* window = nullptr;
};

TEST_F(InstalledLookup, TheBrowserFindsTheSampleCollection) {
    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(prompter.calls.empty()) << "a message instead of the collection";
    // An exact comparison, so a file from anywhere but the installed folder would fail it. The
    // sections below are only searched for one name, which lets the sample file hold others.
    EXPECT_EQ(lines(browser->File1), QStringList{"StandIn"});
    ASSERT_TRUE(clickLine(browser->File1, QStringLiteral("StandIn")));
    EXPECT_TRUE(lines(browser->List3).contains(QStringLiteral("[HP 無限]")))
        << lines(browser->List3).join(' ').toStdString();
    ASSERT_TRUE(clickLine(browser->List3, QStringLiteral("[HP 無限]")));
    // The button carries the codes of the chosen section into the main window's list, so both
    // lines must be selected before the click.
    QTest::mouseClick(browser->Command2, Qt::LeftButton);
    EXPECT_EQ(lines(window->List1), QStringList{"800C0100 03E7"});
    browser->close();
}

TEST_F(InstalledLookup, TheUsersFilesComeFirst) {
    // SetUp removed the folder, so it has to be made again before files can be created in it.
    ASSERT_TRUE(QDir().mkpath(userFolder));
    QFile mine(userFolder + QStringLiteral("/Mine"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("[Mine]\r\n80000000 0001\r\n");
    // Closing flushes QFile's buffer; the browser must not be opened while the text is still
    // unwritten.
    mine.close();
    // The user's own copy of a sample file takes the place of the installed one.
    QFile copy(userFolder + QStringLiteral("/StandIn"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("[Changed]\r\n80000002 0002\r\n");
    copy.close();

    FrmIni* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    // StandIn exists in both folders yet is listed once. Its sections are then exactly [Changed],
    // which shows that the installed file is replaced as a whole and not merged.
    EXPECT_EQ(lines(browser->File1), (QStringList{"Mine", "StandIn"}));
    ASSERT_TRUE(clickLine(browser->File1, QStringLiteral("StandIn")));
    EXPECT_EQ(lines(browser->List3), QStringList{"[Changed]"});
    browser->close();
}

TEST_F(InstalledLookup, TheEmulatorListIsTheInstalledOne) {
    // With no user's folder present, the lookup has to fall through to the installed file; the
    // parse below then shows that it is a usable list.
    const QString path =
        collectionFilePath(CollectionFolders::forProgramIn(QCoreApplication::applicationDirPath()),
                           QString::fromLatin1(kEmulatorListFileName));
    EXPECT_EQ(path, installed + QStringLiteral("/emulators.ini"));
    EXPECT_TRUE(KnownEmulators::fromFile(path).contains(QStringLiteral("mednafen")));
}

} // namespace
} // namespace tobimaru::ui::testing
