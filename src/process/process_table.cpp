#include "process/process_table.h"

#include "process/ansi_text.h"
#include "process/conversions.h"
#include "process/process_messages.h"

#include <algorithm>

namespace tobimaru {

QString ExeNamePart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QChar(u'\\'));
    return slash < 0 ? path : path.mid(slash + 1);
}

void AddProcessItem(ProcessTableT& table, const platform::ProcessEntry& entry) {
    const auto begin = entry.exeFile.begin();
    const auto end = std::find(begin, entry.exeFile.end(), '\0');
    // Decoding after the NUL split keeps a double-byte name whole: its trail bytes may be 0x5C.
    const QString path = ansiToText(QByteArrayView(entry.exeFile.data(), end - begin));
    table.push_back({ExeNamePart(path), entry.processId});
}

bool ListProcess(platform::ProcessApi& api, ProcessTableT& table, Prompter& prompter) {
    table.clear();
    const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
    if (snapshot < 0) {
        prompter.message(msg::kSnapshotFailed, msg::kSnapshotFailedTitle);
        return false;
    }
    platform::ProcessEntry entry;
    entry.size = 296;
    if (!api.processFirst(snapshot, entry)) {
        prompter.message(msg::kNoProcess, msg::kNoProcessTitle);
        // Released all the same, so a refresh does not leak a snapshot each time; its failure
        // would add nothing to the message just shown.
        api.closeSnapshot(snapshot);
        return false;
    }
    do {
        AddProcessItem(table, entry);
    } while (api.processNext(snapshot, entry));
    if (!api.closeSnapshot(snapshot))
        prompter.message(msg::kSnapshotCloseFailed, msg::kSnapshotCloseFailedTitle);
    return true;
}

QStringList processListLines(const ProcessTableT& table) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(table.size()));
    for (const ProcessTableEntry& item : table)
        lines.append(Hex8(item.ProcessId) + QChar(u':') + item.ImageName);
    return lines;
}

std::uint32_t pidFromListLine(const QString& line) {
    return hexPrefixValue(line.left(8));
}

QString emulatorNameFromLine(const QString& line) {
    const QString tail = line.right(10);
    if (tail == kBleemImage)
        return kBleemImage;
    if (tail == kTnkxfsImage)
        return kTnkxfsImage;
    return QString();
}

AttachResult attachProcess(AppState& state, const QString& selectedLine) {
    const std::uint32_t pid = pidFromListLine(selectedLine);
    if (state.TargetProcess != 0) {
        state.api.closeHandle(state.TargetProcess);
        state.TargetProcess = 0;
    }
    state.TargetProcess = state.api.openProcess(platform::kProcessAllAccess, false, pid);
    if (state.TargetProcess == 0)
        return {false};
    state.ProcessAttached = true;
    return {true};
}

} // namespace tobimaru
