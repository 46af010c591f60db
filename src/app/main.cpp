// Tobimaru: attaches to a PlayStation emulator, finds the console RAM and works on it.

#include "codes/code_collection.h"
#include "platform/process_api.h"
#include "process/known_emulators.h"
#include "ui/application.h"
#include "ui/form_support.h"
#include "ui/frm_Process.h"
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobimaru"));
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
    // The known emulator names sit beside the code collection, where the user can add to them.
    app.context.emulatorListFile =
        QDir(tobimaru::collectionFolderIn(QCoreApplication::applicationDirPath()))
            .filePath(QString::fromLatin1(tobimaru::kEmulatorListFileName));
    app.startPicker();
    return QApplication::exec();
}
