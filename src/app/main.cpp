// Tobimaru: attaches to a PlayStation emulator, finds the console RAM and works on it.

#include "codes/code_collection.h"
#include "platform/process_api.h"
#include "process/known_emulators.h"
#include "ui/application.h"
#include "ui/form_support.h"
#include "ui/frm_Process.h"
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobimaru"));
    // The menu entry and the icon an installation puts into the desktop's folders; a copy run
    // from its own folder finds no theme icon and keeps the toolkit's default.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tobimaru.Tobimaru"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.tobimaru.Tobimaru")));
    tobimaru::ui::installFontSubstitutions();
    // The windows' own font, as the forms were laid out with it.
    QApplication::setFont(tobimaru::ui::msPGothic(9));

    auto api = platform::createNativeProcessApi();
    if (!api) {
        QMessageBox::critical(nullptr, QStringLiteral("Tobimaru"),
                              QStringLiteral("このシステムではプロセスにアクセスできません。"));
        return 1;
    }
    tobimaru::ui::QtPrompter prompter;
    tobimaru::ui::Application app(*api, prompter, [] { QCoreApplication::processEvents(); });
    // The known emulator names sit in the code collection's folders, found in the same order: a
    // copy in the user's folder, where the user can add to them, goes before the installed one.
    app.context.emulatorListFile = tobimaru::collectionFilePath(
        tobimaru::CollectionFolders::forProgramIn(QCoreApplication::applicationDirPath()),
        QString::fromLatin1(tobimaru::kEmulatorListFileName));
    // The emulators started from the picker, remembered for the user (~/.config/Tobimaru).
    app.context.launchSettingsFile =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
        QStringLiteral("/launch.ini");
    app.startPicker();
    return QApplication::exec();
}
