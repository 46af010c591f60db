#pragma once
// The image names of known emulator programs, read from a small text file the user can extend,
// and the pickers' lines with the emulators among them marked and listed first, so the emulator
// is found at once among hundreds of processes.

#include "process/process_table.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace tobimaru {

/// The file of known emulator names, looked for in the code collection's folders.
inline constexpr char kEmulatorListFileName[] = "emulators.ini";
/// The section of that file that holds the names.
inline constexpr char kEmulatorSection[] = "Emulators";

/// A set of emulator image names. A name matches an image name without regard to case and to a
/// trailing ".exe" on either side: Windows emulators run under Wine carry ".exe" in their image
/// name, and the same program built natively does not.
class KnownEmulators {
public:
    KnownEmulators() = default;
    explicit KnownEmulators(const QStringList& names);

    /// The names of a file's lines: each line of the [Emulators] section (the header matched
    /// without regard to case), trimmed; blank lines and lines beginning with ';' or '#' are
    /// skipped, and so are the lines of other sections and those before the first header.
    static KnownEmulators fromLines(const QStringList& lines);
    /// The names of the UTF-8 file at `path`; none when it is missing or cannot be read (the
    /// pickers then list the processes unmarked, as without the file).
    static KnownEmulators fromFile(const QString& path);

    bool contains(const QString& imageName) const;
    bool empty() const { return keys_.isEmpty(); }

private:
    QSet<QString> keys_;
};

/// A picker line: Hex8(pid) + ":" + ImageName, and whether its image is a known emulator.
struct PickerLine {
    QString text;
    bool emulator = false;

    friend bool operator==(const PickerLine&, const PickerLine&) = default;
};

/// The table's lines as a picker shows them: the known emulators' lines first, then the others,
/// each group in table order.
std::vector<PickerLine> pickerLines(const ProcessTableT& table, const KnownEmulators& known);

} // namespace tobimaru
