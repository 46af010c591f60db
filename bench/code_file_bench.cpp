// What loading a code text file costs, up to the size limit: reading and splitting the file, and
// appending its lines to a shown list box (the main window's normal code list), with the paint
// that follows. Also files of long lines, a file of one line (refused, with what the list would
// have taken for it), and how fast a file above the size limit is refused. Runs offscreen unless a
// platform is set.
//
// Options: --reps=N (default 5).

#include "bench_support.h"

#include "codes/code_collection.h"
#include "codes/text_file.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <string_view>

namespace {

using namespace tobimaru;

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

/// Code lines of 13 characters and CR LF, up to `size` bytes.
QByteArray codeLines(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; bytes.size() + 15 <= size; ++i)
        bytes += QByteArray::number(0x80000000u + static_cast<unsigned>(i * 2) % 0x200000, 16)
                     .toUpper() +
                 " 0001\r\n";
    return bytes;
}

/// Appends `lines` to a shown list box of the normal code list's size and lets it paint.
double listAndPaint(const QStringList& lines) {
    QListWidget list;
    list.resize(113, 148);
    list.show();
    QCoreApplication::processEvents();
    return bench::timeOnce([&] {
        list.addItems(lines);
        list.scrollToBottom();
        QCoreApplication::processEvents();
    });
}

void measure(const char* label, const QString& path, int reps) {
    std::vector<double> readTimes;
    std::vector<double> listTimes;
    TextFileLines file;
    for (int r = 0; r < reps; ++r) {
        readTimes.push_back(bench::timeOnce([&] { file = readTextFileLines(path); }));
        listTimes.push_back(listAndPaint(file.lines));
    }
    if (file.problem != TextFileProblem::None) {
        std::printf("%-34s refused after %.2f ms: %s\n", label, bench::median(readTimes) * 1e3,
                    qPrintable(textFileMessage(file, QString()).section(QChar('\r'), 2, 2)));
        return;
    }
    std::printf("%-34s %7lld lines  read+split %8.2f ms  list+paint %8.2f ms  (median of %d)\n",
                label, static_cast<long long>(file.lines.size()), bench::median(readTimes) * 1e3,
                bench::median(listTimes) * 1e3, reps);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int reps = 5;
    for (int i = 1; i < argc; ++i)
        if (!bench::numberOption(std::string_view(argv[i]), "--reps=", reps) || reps < 1) {
            std::fprintf(stderr, "usage: %s [--reps=N]\n", argv[0]);
            return 2;
        }
    bench::printMachineNote();
    std::printf("size limit: %lld bytes\n\n", static_cast<long long>(kMaxTextFileBytes));

    QTemporaryDir dir;
    measure("code lines, 64 KiB", writeFile(dir, "small.txt", codeLines(64 * 1024)), reps);
    measure("code lines, 1 MiB (the limit)",
            writeFile(dir, "limit.txt", codeLines(kMaxTextFileBytes)), reps);
    QByteArray longLines;
    while (longLines.size() + 4098 <= kMaxTextFileBytes)
        longLines += QByteArray(4096, '\x88') + "\r\n";
    measure("lines of 4 KiB, 1 MiB", writeFile(dir, "longlines", longLines), reps);
    QByteArray asciiLines;
    while (asciiLines.size() + 4098 <= kMaxTextFileBytes)
        asciiLines += QByteArray(4096, 'A') + "\r\n";
    measure("ASCII lines of 4 KiB, 1 MiB", writeFile(dir, "asciilines", asciiLines), reps);
    const QByteArray oneLine(kMaxTextFileBytes, '\x88');
    measure("one line of 1 MiB", writeFile(dir, "oneline", oneLine), reps);
    // Why such a line is refused: what the list would take for it.
    std::printf("%-34s list+paint %8.2f ms (once, were it loaded)\n", "  that line in the list",
                listAndPaint(splitTextLines(oneLine)) * 1e3);

    // A file above the limit is refused from its size, before any byte is read.
    const QString huge = dir.filePath("huge.img");
    {
        QFile f(huge);
        f.open(QIODevice::WriteOnly);
        f.resize(qint64{4} << 30); // sparse: takes no disk space
    }
    std::vector<double> refuse;
    for (int r = 0; r < reps; ++r)
        refuse.push_back(bench::timeOnce([&] { (void)readTextFileLines(huge); }));
    std::printf("%-34s refused in %.3f ms (median of %d)\n", "a 4 GiB file",
                bench::median(refuse) * 1e3, reps);

    // The collection browser's section lookup walks a whole file at each click.
    const TextFileLines big = readTextFileLines(dir.filePath("limit.txt"));
    QStringList withHeader = big.lines;
    withHeader.append(QStringLiteral("[Last]"));
    withHeader.append(QStringLiteral("80000000 0001"));
    std::vector<double> lookups;
    for (int r = 0; r < reps; ++r)
        lookups.push_back(bench::timeOnce([&] { (void)sectionLines(withHeader, "[Last]"); }));
    std::printf("%-34s %.2f ms (median of %d)\n", "section lookup at the end, 1 MiB",
                bench::median(lookups) * 1e3, reps);
    return 0;
}
