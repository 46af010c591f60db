// An emulator started from the picker, as a player without root does it: the stand-in is
// started through the picker's dialog, attached with OK and reached by Code ON; it keeps running
// when Tobimaru ends, is attached again by a new Tobimaru, and the remembered command starts
// another with one click.

#include "platform/process_api.h"
#include "process/conversions.h"
#include "process/prompter.h"
#include "standin.h"
#include "standin_layout.h"
#include "ui/application.h"
#include "ui/fm_Search2.h"
#include "ui/frm_Process.h"
#include "ui/launch_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <signal.h>

namespace tobimaru::e2e {
namespace {

using test::StandIn;

class LaunchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        readyFile = dir.filePath(QStringLiteral("ready"));
        arguments = QStringLiteral("--headless --detached --ready-file=") + readyFile;
        startTobimaru();
    }
    void TearDown() override {
        app.reset();
        for (platform::ProcessId pid : started)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }

    void startTobimaru() {
        app.reset();
        prompter = RecordingPrompter{};
        app = std::make_unique<ui::Application>(*api, prompter,
                                                [] { QCoreApplication::processEvents(); });
        app->context.yieldInterval = std::chrono::milliseconds(0);
        app->context.launchSettingsFile = dir.filePath(QStringLiteral("launch.ini"));
    }

    /// The console RAM address from the stand-in's READY line in the ready file, once it is
    /// there (0 when it is not within 20 s).
    platform::RemoteAddress waitForReady(platform::ProcessId pid) {
        static const QRegularExpression ready(
            QStringLiteral("^READY pid=(\\d+) ram=0x([0-9a-fA-F]+)"));
        for (int i = 0; i < 400; ++i) {
            QFile file(readyFile);
            if (file.open(QIODevice::ReadOnly)) {
                const auto match = ready.match(QString::fromLatin1(file.readAll()));
                if (match.hasMatch() && match.captured(1).toUInt() == pid)
                    return match.captured(2).toULongLong(nullptr, 16);
            }
            QTest::qWait(50);
        }
        return 0;
    }

    /// Types a code into the main window, adds it and presses Code ON; returns the 16-bit value
    /// then at the console offset, read from outside.
    std::uint16_t codeOn(ui::fm_Search2& window, platform::ProcessId pid,
                         platform::RemoteAddress ram, const char* value) {
        const std::uint32_t offset = standin::kScratchOffset + 0x40;
        QTest::mouseClick(window.Text2, Qt::LeftButton);
        QTest::keyClick(window.Text2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window.Text2, QString::asprintf("80%06X %s", offset, value));
        QTest::mouseClick(window.Command2, Qt::LeftButton);
        EXPECT_EQ(window.List1->count(), 1);
        QTest::mouseClick(window.Command1, Qt::LeftButton);
        const platform::Handle handle = api->openProcess(platform::kProcessAllAccess, false, pid);
        std::uint8_t bytes[2] = {};
        const std::size_t n = api->readMemory(handle, ram + offset, bytes, 2);
        api->closeHandle(handle);
        EXPECT_EQ(n, 2u);
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }

    std::unique_ptr<platform::ProcessApi> api = platform::createNativeProcessApi();
    RecordingPrompter prompter;
    std::unique_ptr<ui::Application> app;
    QTemporaryDir dir;
    QString readyFile;
    QString arguments;
    std::vector<platform::ProcessId> started;
};

TEST_F(LaunchE2E, AnEmulatorStartedFromThePickerIsAttachedAndStaysAfterTobimaruEnds) {
    const QString program = QString::fromStdString(StandIn::executable(StandIn::Image::Tnkxfs));
    ui::frm_Process* picker = &app->startPicker();

    // "プログラムを選んで起動...": the stand-in's program and its arguments, then 起動.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ui::LaunchDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->txt_Program, program);
        QTest::keyClicks(dialog->txt_Arguments, arguments);
        QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
    });
    QTest::mouseClick(picker->btn_Launch, Qt::LeftButton);
    const platform::ProcessId first = picker->startedProcess();
    ASSERT_NE(first, 0u) << (prompter.calls.empty() ? "" : prompter.calls[0].text.toStdString());
    started.push_back(first);
    const platform::RemoteAddress ram = waitForReady(first);
    ASSERT_NE(ram, 0u) << "the started stand-in did not get ready";
    const QString line = Hex8(first) + QStringLiteral(":TNKXFS.DAT");
    ASSERT_NE(picker->lst_Process->currentItem(), nullptr);
    EXPECT_EQ(picker->lst_Process->currentItem()->text(), line) << "selected once listed";

    QTest::mouseClick(picker->btn_OK, Qt::LeftButton);
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_EQ(app->model.processId(), first);
    EXPECT_EQ(codeOn(*app->mainWindow(), first, ram, "1357"), 0x1357);

    // Tobimaru ends; the emulator runs on, and the next Tobimaru attaches it and reaches it.
    startTobimaru();
    ASSERT_EQ(::kill(static_cast<pid_t>(first), 0), 0) << "the emulator ended with Tobimaru";
    picker = &app->startPicker();
    const QList<QListWidgetItem*> items = picker->lst_Process->findItems(line, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(picker->lst_Process->viewport(), Qt::LeftButton, {},
                      picker->lst_Process->visualItemRect(items.front()).center());
    QTest::mouseClick(picker->btn_OK, Qt::LeftButton);
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_EQ(app->model.processId(), first);
    EXPECT_EQ(codeOn(*app->mainWindow(), first, ram, "2468"), 0x2468);

    // The remembered command starts another one with one click.
    startTobimaru();
    picker = &app->startPicker();
    ASSERT_EQ(picker->cmb_Emulator->count(), 1);
    EXPECT_EQ(picker->cmb_Emulator->itemText(0), QStringLiteral("TNKXFS.DAT ") + arguments);
    QFile::remove(readyFile);
    QTest::mouseClick(picker->btn_Start, Qt::LeftButton);
    const platform::ProcessId second = picker->startedProcess();
    ASSERT_NE(second, 0u);
    started.push_back(second);
    EXPECT_NE(second, first);
    const platform::RemoteAddress secondRam = waitForReady(second);
    ASSERT_NE(secondRam, 0u);
    ASSERT_NE(picker->lst_Process->currentItem(), nullptr);
    EXPECT_EQ(picker->lst_Process->currentItem()->text(),
              Hex8(second) + QStringLiteral(":TNKXFS.DAT"));
    QTest::mouseClick(picker->btn_OK, Qt::LeftButton);
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_EQ(codeOn(*app->mainWindow(), second, secondRam, "0F0F"), 0x0F0F);
}

} // namespace
} // namespace tobimaru::e2e

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
