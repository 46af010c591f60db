// GoogleTest main for tests that need a QApplication (offscreen unless a platform is set).

#include "ui/form_support.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tobimaru::ui::installFontSubstitutions();
    // The windows' own font, as the forms were laid out with it.
    QApplication::setFont(tobimaru::ui::msPGothic(9));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
