// How long the comparison search window takes to list its candidates, for 10^4, 10^5 and 10^6 of
// them: the real window (offscreen) on an in-memory target whose range is all left by an
// "unchanged" pass. Each figure is the click on "候補表示" (the question answered Yes), the list
// painted, then the list scrolled to its end and painted there, each step until the event queue
// is empty. Beside it, for comparison, the same rows built as one QTreeWidgetItem per
// candidate (the way the window listed them before), up to --widget-max candidates.
//
// Options: --reps=N (default 3), --widget-max=N (default 100000; 0 leaves that figure out).

#include "bench_app.h"
#include "bench_support.h"

#include "fake/fake_process_api.h"
#include "process/conversions.h"
#include "process/prompter.h"
#include "search/candidate_list.h"
#include "ui/application.h"
#include "ui/frm_PAR.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace tobimaru;

// An arbitrary fake process and start address. The tested range runs from kBase upward, one
// candidate per byte.
constexpr platform::ProcessId kPid = 0x77;
constexpr std::uint64_t kBase = 0x00600000;

// The defaults hold for any option left off the command line; parseOptions overwrites them, and
// the last of a repeated option wins.
struct Options {
    int reps = 3;
    unsigned widgetMax = 100000;
};

// Numbers are read as unsigned, so a minus sign fails the parse. A count of 0 is refused for
// --reps=, since it falls through to the final else, but accepted for --widget-max=.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        unsigned number = 0;
        if (bench::numberOption(arg, "--reps=", number) && number > 0)
            options.reps = static_cast<int>(number);
        else if (bench::numberOption(arg, "--widget-max=", number))
            options.widgetMax = number;
        else
            return false;
    }
    return true;
}

// The second round picks up events still pending after the first, such as a repaint requested
// while handling a layout change.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

/// The former listing: one item per candidate, texts made up front.
double widgetListing(const ComparisonSearch& search) {
    // The empty list is shown and settled before the clock starts, so creating its window is not
    // part of the figure. It is destroyed after timeOnce has returned, which keeps the freeing of
    // its items out as well.
    QTreeWidget list;
    list.resize(229, 294);
    list.setUniformRowHeights(true);
    list.setRootIsDecorated(false);
    list.show();
    settle();
    return bench::timeOnce([&] {
        const CandidateList candidates(search);
        QStringList headers{QStringLiteral("アドレス")};
        // Headings count passes from 1 while byte() counts them from 0, so pass j fills column j +
        // 1, after the address.
        for (int j = 1; j <= candidates.passes(); ++j)
            headers << QString::number(j) + QStringLiteral("回目");
        list.setHeaderLabels(headers);
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(candidates.rows()));
        for (std::int64_t r = 0; r < candidates.rows(); ++r) {
            QStringList texts{HexAdrs(candidates.address(r))};
            for (int j = 0; j < candidates.passes(); ++j)
                texts << Hex2(candidates.byte(r, j));
            items << new QTreeWidgetItem(texts);
        }
        // The tree takes ownership of the items here, all in one call.
        list.addTopLevelItems(items);
        settle();
        list.scrollToBottom();
        settle();
    });
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--reps=N] [--widget-max=N]\n", argv[0]);
        return 2;
    }
    bench::WindowsApplication app(argc, argv);
    bench::printMachineNote();
    std::printf("platform %s, %d repetitions, best / median\n\n",
                qPrintable(QApplication::platformName()), options.reps);
    std::printf("%10s  %22s  %22s  %14s\n", "candidates", "window listing, ms", "item per row, ms",
                "listing / row");

    // Each size gets its own target and application, so no candidates carry over. The target is
    // declared first because the application refers to it and must be destroyed before it.
    for (const std::int64_t count : {10000, 100000, 1000000}) {
        platform::FakeProcessApi api;
        api.addProcess(kPid, "TNKXFS.DAT");
        api.addRegion(kPid, kBase, static_cast<std::uint64_t>(count));
        RecordingPrompter prompter;
        ui::Application application(api, prompter, [] { QCoreApplication::processEvents(); });
        application.model.attach(kPid);
        ui::frm_PAR& window = application.showComparisonSearch();
        window.txt_Adrs[0]->setText(HexNoPad(kBase));
        // The end field takes the last address itself, hence the - 1: 10000 candidates run from
        // 600000 to 60270F.
        window.txt_Adrs[1]->setText(HexNoPad(kBase + static_cast<std::uint64_t>(count) - 1));
        QTest::mouseClick(window.btn_Start, Qt::LeftButton);
        // Nothing writes to the target between the two clicks, so every byte compares as unchanged
        // and stays a candidate.
        QTest::mouseClick(window.btn_Search[3], Qt::LeftButton);
        if (window.txt_Count->text() != QString::number(count)) {
            std::fprintf(stderr, "expected %lld candidates, found %s\n",
                         static_cast<long long>(count), qPrintable(window.txt_Count->text()));
            return 1;
        }
        // Paints left over from the search are finished here, outside the first timing.
        settle();

        std::vector<double> listing;
        // The view is not reset between repetitions: later ones list again over a view already
        // scrolled to its end.
        for (int rep = 0; rep < options.reps; ++rep)
            listing.push_back(bench::timeOnce([&] {
                QTest::mouseClick(window.btn_Disp, Qt::LeftButton);
                settle();
                window.lsv_Adrs->scrollToBottom();
                settle();
            }));
        QTreeView* view = window.lsv_Adrs;
        // Guards against timing a listing that never finished: the model must hold every row, and
        // the last row must lie wholly inside the viewport. For 10000 candidates that is row 9999.
        if (view->model()->rowCount() != count ||
            !view->viewport()->rect().contains(
                view->visualRect(view->model()->index(static_cast<int>(count - 1), 0)))) {
            std::fprintf(stderr, "the list does not end at its last candidate\n");
            return 1;
        }

        std::vector<double> widget;
        // With the default limit the 1000000 row skips this figure and prints "-" in both of its
        // columns; a limit under 10000 skips it for all sizes.
        if (count <= static_cast<std::int64_t>(options.widgetMax))
            for (int rep = 0; rep < options.reps; ++rep)
                widget.push_back(widgetListing(window.search()));

        const auto ms = [](double seconds) { return seconds * 1000; };
        char widgetText[32] = "-";
        char ratio[32] = "-";
        if (!widget.empty()) {
            std::snprintf(widgetText, sizeof widgetText, "%.1f / %.1f", ms(bench::best(widget)),
                          ms(bench::median(widget)));
            // Below 1 the window is the faster one: medians of 5 ms and 100 ms print 0.050.
            std::snprintf(ratio, sizeof ratio, "%.3f",
                          bench::median(listing) / bench::median(widget));
        }
        char listingText[32];
        std::snprintf(listingText, sizeof listingText, "%.1f / %.1f", ms(bench::best(listing)),
                      ms(bench::median(listing)));
        std::printf("%10lld  %22s  %22s  %14s\n", static_cast<long long>(count), listingText,
                    widgetText, ratio);
        // Shows each finished row at once, even through a pipe, while the next, larger size runs.
        std::fflush(stdout);
    }
    return 0;
}
