/*
 * Fills the process table from a snapshot and converts between its entries and the pickers' text
 * lines. ListProcess rebuilds the table through AddProcessItem, processListLines renders it, and
 * the functions taking a line pick it apart again. These depend on the layout of eight hex digits,
 * a colon and the image name, so writer and readers must change together.
 */
#include "process/process_table.h"

#include "process/ansi_text.h"
#include "process/conversions.h"
#include "process/process_messages.h"
#include "process/process_snapshot.h"

#include <algorithm>

namespace tobimaru {

QString ExeNamePart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QChar(u'\\'));
    // "C:\GAME\A.EXE" gives "A.EXE"; a path ending in a backslash gives an empty name.
    return slash < 0 ? path : path.mid(slash + 1);
}

QString exeFileText(const platform::ProcessEntry& entry) {
    // Without a NUL the search stops at the array's end, so a completely filled field is still
    // read within bounds.
    const auto begin = entry.exeFile.begin();
    const auto end = std::find(begin, entry.exeFile.end(), '\0');
    // Decoding after the NUL split keeps a double-byte name whole: its trail bytes may be 0x5C.
    return ansiToText(QByteArrayView(entry.exeFile.data(), end - begin));
}

QString imageNameOf(const platform::ProcessEntry& entry) {
    return ExeNamePart(exeFileText(entry));
}

void AddProcessItem(ProcessTableT& table, const platform::ProcessEntry& entry) {
    table.push_back({imageNameOf(entry), entry.processId});
}

bool ListProcess(platform::ProcessApi& api, ProcessTableT& table, Prompter& prompter) {
    // Cleared before the walk, so a failed snapshot leaves an empty table, not the previous
    // processes.
    table.clear();
    // An empty snapshot is released all the same, so a refresh does not leak a snapshot each
    // time; its release failing would add nothing to the message shown for it.
    const SnapshotWalk walk = walkProcessSnapshot(api, [&](const platform::ProcessEntry& entry) {
        AddProcessItem(table, entry);
        return true;
    });
    if (!walk.taken) {
        prompter.message(msg::kSnapshotFailed, msg::kSnapshotFailedTitle);
        return false;
    }
    if (!walk.anyEntry) {
        prompter.message(msg::kNoProcess, msg::kNoProcessTitle);
        return false;
    }
    // A failed release is reported but still counts as success, because the table is already
    // complete.
    if (!walk.closed)
        prompter.message(msg::kSnapshotCloseFailed, msg::kSnapshotCloseFailedTitle);
    return true;
}

QStringList processListLines(const ProcessTableT& table) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(table.size()));
    // Process 0x1A2B running A.EXE becomes "00001A2B:A.EXE".
    for (const ProcessTableEntry& item : table)
        lines.append(Hex8(item.ProcessId) + QChar(u':') + item.ImageName);
    return lines;
}

std::uint32_t pidFromListLine(const QString& line) {
    // Takes just the digits before the colon; an empty line gives 0.
    return static_cast<platform::ProcessId>(hexPrefixValue(line.left(8)));
}

QString emulatorNameFromLine(const QString& line) {
    // Both names are ten characters long, so a new one of another length needs its own tail. Case
    // must match, and a longer name ending in one, such as "MYBLEEM!.EXE", matches too.
    const QString tail = line.right(10);
    if (tail == kBleemImage)
        return kBleemImage;
    if (tail == kTnkxfsImage)
        return kTnkxfsImage;
    return QString();
}

QString imageNameFromLine(const QString& line) {
    // The first colon is the separator, as the digits hold none; later colons stay in the name.
    const qsizetype colon = line.indexOf(QChar(u':'));
    return colon < 0 ? QString() : line.mid(colon + 1);
}

QString codeTargetFromLine(const QString& line) {
    // The emulator name goes first, so "MYBLEEM!.EXE" yields "BLEEM!.EXE" and not the full image
    // name.
    const QString name = emulatorNameFromLine(line);
    return name.isEmpty() ? imageNameFromLine(line) : name;
}

} // namespace tobimaru
