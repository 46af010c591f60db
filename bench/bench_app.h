#pragma once
// The QApplication of a benchmark that opens the program's windows: offscreen unless
// QT_QPA_PLATFORM names a platform, kept running when its last window closes, with the font
// substitutions the program installs at start.

#include "ui/form_support.h"

#include <QApplication>

namespace bench {

class WindowsApplication : public QApplication {
public:
    WindowsApplication(int& argc, char** argv) : QApplication(offscreenUnlessSet(argc), argv) {
        setQuitOnLastWindowClosed(false);
        tobimaru::ui::installFontSubstitutions();
    }

private:
    /// Chooses the platform before QApplication starts.
    static int& offscreenUnlessSet(int& argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

} // namespace bench
