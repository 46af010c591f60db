/*
 * Builds a set of normalised emulator names from the lines of a text file and uses it to mark and
 * reorder picker lines. fromFile gathers the lines, fromLines keeps those of the one section, and
 * the constructor reduces each to its key. contains reduces the name it is asked about in the same
 * way, so both sides must go through matchKey to meet.
 */
#include "process/known_emulators.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace tobimaru {
namespace {

/// What two names are compared by: case-folded, without a trailing ".exe".
QString matchKey(const QString& name) {
    QString key = name.toCaseFolded();
    // Folding comes first so that ".EXE" is cut too. One suffix goes: "A.exe.exe" becomes "a.exe".
    if (key.endsWith(QStringLiteral(".exe")))
        key.chop(4);
    return key;
}

} // namespace

KnownEmulators::KnownEmulators(const QStringList& names) {
    for (const QString& name : names) {
        // ".exe" alone names nothing; its empty key would match a process without a name.
        if (QString key = matchKey(name); !key.isEmpty())
            keys_.insert(std::move(key));
    }
}

KnownEmulators KnownEmulators::fromLines(const QStringList& lines) {
    const QString header = QLatin1Char('[') + QLatin1String(kEmulatorSection) + QLatin1Char(']');
    QStringList names;
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Each header switches the state afresh, so another section ends the names and a
            // repeated [Emulators] header resumes them.
            inSection = line.compare(header, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection)
            names.append(line);
    }
    return KnownEmulators(names);
}

KnownEmulators KnownEmulators::fromFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    QStringList lines;
    QString line;
    while (stream.readLineInto(&line))
        lines.append(line);
    return fromLines(lines);
}

bool KnownEmulators::contains(const QString& imageName) const {
    return keys_.contains(matchKey(imageName));
}

std::vector<PickerLine> pickerLines(const ProcessTableT& table, const KnownEmulators& known) {
    // One text per table entry in table order, which lets the loop pair both by index.
    const QStringList texts = processListLines(table);
    std::vector<PickerLine> lines;
    lines.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        lines.push_back({texts[static_cast<qsizetype>(i)], known.contains(table[i].ImageName)});
    // The stable form keeps table order within each group: A, E1, B, E2 with E1 and E2 known
    // becomes E1, E2, A, B.
    std::stable_partition(lines.begin(), lines.end(),
                          [](const PickerLine& line) { return line.emulator; });
    return lines;
}

} // namespace tobimaru
