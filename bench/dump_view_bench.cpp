// How fast the dump window redraws, moves its cursor and scrolls with its jog box: the real
// window (offscreen unless a platform is set, native backend) over the stand-in's console RAM.
// A full redraw re-reads the view from the stand-in, composes every line, draws it into the
// area's image and repaints the area on screen.
//
// Options: --seconds=S (per figure, default 1), --show-ms=N (afterwards shows the window at the
// stand-in's player name for N ms, for a screenshot; run with a display for that).

#include "bench_app.h"
#include "bench_support.h"

#include "process/prompter.h"
#include "standin.h"
#include "standin_layout.h"
#include "ui/application.h"
#include "ui/form_support.h"
#include "ui/frm_Dump.h"
#include "ui/frm_Process.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

#include <string>
#include <string_view>

namespace {

using namespace tobimaru;

struct Options {
    double seconds = 1;
    int showMs = 0;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool known =
            (bench::numberOption(arg, "--seconds=", options.seconds) && options.seconds > 0) ||
            (bench::numberOption(arg, "--show-ms=", options.showMs) && options.showMs >= 0);
        if (!known)
            return false;
    }
    return true;
}

/// Repeats `step` for about `seconds` and returns the steps per second.
template <class Step> double perSecond(double seconds, Step&& step) {
    const auto start = bench::Clock::now();
    long count = 0;
    do {
        for (int i = 0; i < 10; ++i)
            step();
        count += 10;
    } while (bench::secondsSince(start) < seconds);
    return count / bench::secondsSince(start);
}

/// Sizes the dump area (not the window: its height is fixed by the form) to an area of
/// `width` x `height` pixels and redraws.
void sizeArea(ui::frm_Dump& window, int width, int height) {
    window.pic_Dump->resize(width, height);
    window.Dump();
}

void measure(const char* label, ui::frm_Dump& window, ui::EventPump& pump, viewer::DumpState& dump,
             const Options& options) {
    const int b = window.view().BytesPerLine;
    const int lines = window.view().LineCount;
    std::printf("%s: %d bytes x %d lines (%d x %d px, cell %d x %d px)\n", label, b, lines,
                window.pic_Dump->width(), window.pic_Dump->height(), window.canvas().cellWidth(),
                window.canvas().cellHeight());

    const double redraws = perSecond(options.seconds, [&] {
        window.Dump();
        QCoreApplication::processEvents();
    });
    std::printf("  full redraws          %9.0f /s  (%.2f ms each; a 60 Hz frame is 16.7 ms)\n",
                redraws, 1000 / redraws);

    // Right and Left in turn inside one line: each draws the cursor box and prints the line.
    dump.CurX = 0;
    dump.CurY = lines / 2;
    int key = viewer::KeyRight;
    const double moves = perSecond(options.seconds, [&] {
        window.Form_KeyDown(key);
        key = key == viewer::KeyRight ? viewer::KeyLeft : viewer::KeyRight;
    });
    std::printf("  cursor moves          %9.0f /s  (drawn into the image)\n", moves);
    const double shownMoves = perSecond(options.seconds, [&] {
        window.Form_KeyDown(key);
        key = key == viewer::KeyRight ? viewer::KeyLeft : viewer::KeyRight;
        QCoreApplication::processEvents();
    });
    std::printf("  cursor moves          %9.0f /s  (each also painted on screen)\n", shownMoves);

    // The jog box held with the left button on its lower half, the cursor on the last line:
    // every step scrolls one line; the release comes from the event loop after N steps.
    dump.CurY = lines - 1;
    const WideAdrs start = dump.DumpAdrs;
    int steps = 0;
    const auto begin = bench::Clock::now();
    pump.setProcessEvents([&] {
        QCoreApplication::processEvents();
        if (++steps % 64 == 0 && bench::secondsSince(begin) >= options.seconds)
            window.pic_Tool_MouseUp();
    });
    window.pic_Tool_MouseDown(1, window.pic_Tool->height() - 1);
    const double elapsed = bench::secondsSince(begin);
    pump.setProcessEvents([] { QCoreApplication::processEvents(); });
    const WideAdrs scrolled = (dump.DumpAdrs - start) / b;
    std::printf("  jog-box lines scrolled %8.0f /s  (%d steps, %lld lines, event loop run after "
                "each)\n",
                scrolled / elapsed, steps, static_cast<long long>(scrolled));
}

void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seconds=S] [--show-ms=N]\n", argv[0]);
        return 2;
    }
    bench::WindowsApplication app(argc, argv);
    QApplication::setFont(ui::msPGothic(9));
    bench::printMachineNote();

    try {
        test::StandIn standIn(test::StandIn::Image::Tnkxfs);
        auto api = platform::createNativeProcessApi();
        RecordingPrompter prompter;
        ui::Application application(*api, prompter, [] { QCoreApplication::processEvents(); });
        ui::frm_Dump& window = application.showDumpWindow();
        // Attached as the picker's OK leaves it.
        if (!application.model.attach(standIn.pid()))
            throw std::runtime_error("cannot open the stand-in");
        const WideAdrs ram = standIn.ram();
        application.dump.DumpAdrs = ram + standin::kNameOffset;
        std::printf("platform %s, dump font %s %g pt\n\n", qPrintable(QApplication::platformName()),
                    qPrintable(window.canvas().font().family()),
                    window.canvas().font().pointSizeF());

        const int cw = window.canvas().cellWidth();
        const int ch = window.canvas().cellHeight();
        sizeArea(window, 76 * cw, 32 * ch);
        measure("16 x 32 view", window, application.pump, application.dump, options);
        application.dump.DumpAdrs = ram;
        sizeArea(window, 1920, 1080);
        measure("\nfull-screen view", window, application.pump, application.dump, options);

        if (options.showMs > 0) {
            // The window as a user sees it at the player name: the design height of the area,
            // 16 bytes per line, the stand-in chosen in the picker, console offsets in the
            // address column.
            window.pic_Dump->resize(window.pic_Dump->width(), ui::twips(5655));
            window.resize(76 * cw + window.pic_Tool->width(), window.height());
            QTimer::singleShot(0, [&standIn] {
                auto* picker = qobject_cast<ui::frm_Process2*>(QApplication::activeModalWidget());
                if (!picker)
                    return;
                const QString line = Hex8(standIn.pid()) + QChar(':') +
                                     test::StandIn::imageName(test::StandIn::Image::Tnkxfs);
                const QList<QListWidgetItem*> items =
                    picker->lst_Process->findItems(line, Qt::MatchExactly);
                if (items.size() == 1)
                    picker->lst_Process->setCurrentItem(items.front());
                picker->btn_OK_Click();
            });
            window.Menu_SelectProcess->trigger();
            application.model.setBaseAddress(ram + standin::kTableOffset);
            window.Check1->setChecked(true);
            window.AdrsSet(ram + standin::kNameOffset - 4 * 16);
            window.CurAdrsSet(ram + standin::kNameOffset);
            runEventLoop(options.showMs);
        }
    } catch (const std::exception& error) {
        std::printf("ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
