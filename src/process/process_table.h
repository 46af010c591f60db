#pragma once
// The process table behind both pickers, its list lines, and the attach steps of their OK.

#include "platform/process_api.h"
#include "process/prompter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tobimaru {

struct ProcessTableEntry {
    QString ImageName;
    std::uint32_t ProcessId = 0;
};

/// Rebuilt from scratch by each refresh of a picker, in snapshot order. It grows past 100 entries
/// as needed (a desktop runs hundreds of processes).
using ProcessTableT = std::vector<ProcessTableEntry>;

/// The part of a path after its last backslash; the whole path when it has none.
QString ExeNamePart(const QString& path);

/// A snapshot entry's image field as text: its bytes up to the first NUL, decoded from CP932.
/// The bytes after the NUL are leftovers, so a backslash among them cannot cut the name; and as
/// a NUL byte is never part of a double-byte character, this is the whole field decoded and cut
/// at its first NUL, for less work.
QString exeFileText(const platform::ProcessEntry& entry);
/// A snapshot entry's image name: ExeNamePart of its image field's text.
QString imageNameOf(const platform::ProcessEntry& entry);

/// Appends a snapshot entry: its image name and process id.
void AddProcessItem(ProcessTableT& table, const platform::ProcessEntry& entry);

/// Rebuilds the table from a fresh snapshot, in snapshot order, growing past 100 entries as
/// needed. Failures are shown: snapshot not taken, no first entry (both leave the table empty),
/// snapshot not released (the table is filled). Returns false when the table could not be filled.
bool ListProcess(platform::ProcessApi& api, ProcessTableT& table, Prompter& prompter);

/// The picker's lines, one per entry: Hex8(ProcessId) + ":" + ImageName.
QStringList processListLines(const ProcessTableT& table);
/// The process id of a list line: its first 8 characters read as hex.
std::uint32_t pidFromListLine(const QString& line);
/// "BLEEM!.EXE" or "TNKXFS.DAT" when the line's last 10 characters are exactly that (case
/// matters), else empty.
QString emulatorNameFromLine(const QString& line);
/// The image name of a list line: all after its first ':' (an image name may hold ':' and
/// spaces itself); empty for a text without ':'.
QString imageNameFromLine(const QString& line);
/// The image name codes go to once `line` is chosen: emulatorNameFromLine's name when it gives
/// one, else the chosen process's own image name, so any process can be the emulator.
QString codeTargetFromLine(const QString& line);

} // namespace tobimaru
