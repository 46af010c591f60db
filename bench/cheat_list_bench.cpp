// What listing and filtering the emulators' cheat files costs in the collection browser: a folder
// of several thousand ".cht" files (a player's whole cheat database), listed when the browser
// opens (Form_Load), then a title and a serial typed into the filter one key at a time, each key
// refilling the file list. Runs offscreen unless a platform is set.
//
// Options: --files=N (default 8000), --reps=N (default 5).

#include "bench_support.h"

#include "process/prompter.h"
#include "ui/FrmIni.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string_view>

namespace {

using namespace tobimaru;

void makeFiles(const QTemporaryDir& dir, int count) {
    for (int i = 0; i < count; ++i) {
        const QString name = i % 2 ? QStringLiteral("Game Title %1 (USA).cht").arg(i)
                                   : QStringLiteral("SLUS-%1.cht").arg(i, 5, 10, QChar('0'));
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("cheats = 1\ncheat0_desc = \"A\"\ncheat0_code = \"80000000+0001\"\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int files = 8000;
    int reps = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if ((!bench::numberOption(arg, "--files=", files) || files < 1) &&
            (!bench::numberOption(arg, "--reps=", reps) || reps < 1)) {
            std::fprintf(stderr, "usage: %s [--files=N] [--reps=N]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    bench::printMachineNote();
    QTemporaryDir dir;
    makeFiles(dir, files);

    std::vector<double> loads;
    std::vector<double> typings;
    int keys = 0;
    qsizetype left = 0;
    for (int r = 0; r < reps; ++r) {
        RecordingPrompter prompter;
        ui::FrmIni browser(nullptr, prompter, CollectionFolders{}, [](const QStringList&) {},
                           {dir.path()});
        browser.show();
        QCoreApplication::processEvents();
        loads.push_back(bench::timeOnce([&] {
            browser.Form_Load();
            QCoreApplication::processEvents();
        }));
        const QString typed = QStringLiteral("title 77");
        keys = int(typed.size());
        typings.push_back(bench::timeOnce([&] {
            QTest::keyClicks(browser.txt_Filter, typed);
            QCoreApplication::processEvents();
        }));
        left = browser.File1->count();
        // Erasing the filter lists every file again.
        browser.txt_Filter->clear();
    }
    std::printf("%d files: list on opening %8.2f ms; typing %d keys (each refilters) %8.2f ms, "
                "%lld files left  (median of %d)\n",
                files, bench::median(loads) * 1e3, keys, bench::median(typings) * 1e3,
                static_cast<long long>(left), reps);
    return 0;
}
