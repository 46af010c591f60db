// Tobimaru: attaches to a PlayStation emulator, finds the console RAM and works on it.

#include "platform/process_api.h"
#include "ui/application.h"
#include "ui/form_support.h"
#include "ui/frm_Process.h"
#include "ui/qt_prompter.h"

#include <QApplication>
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
    app.startPicker();
    return QApplication::exec();
}
