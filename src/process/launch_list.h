#pragma once
// The emulators the user has started from the picker, each with the arguments it was last
// started with (the game's file, options), kept in the user's settings so that starting it
// again is one click. One entry per program, the latest first.

#include "platform/process_api.h"

#include <QList>
#include <QString>

namespace tobimaru {

struct LaunchCommand {
    QString program;   ///< path of the program (or a name found on the search path)
    QString arguments; ///< as typed: blanks separate, double quotes group

    /// The program's file name and the arguments, as the picker lists it.
    QString label() const;
    /// The arguments split as typed (QProcess::splitCommand's rules), to start it with.
    platform::StartRequest request() const;

    friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

class LaunchList {
public:
    /// How many programs are kept: the oldest goes when one more is started.
    static constexpr int kMaxEntries = 16;

    /// The list kept in the INI file at `settingsFile`; empty when the file is missing, cannot
    /// be read, or `settingsFile` is empty.
    static LaunchList load(const QString& settingsFile);
    /// Writes the list to `settingsFile`; false when that fails (or the path is empty).
    bool save(const QString& settingsFile) const;

    /// Puts `command` first, in place of the entry of the same program.
    void remember(const LaunchCommand& command);
    const QList<LaunchCommand>& commands() const { return commands_; }

private:
    QList<LaunchCommand> commands_;
};

} // namespace tobimaru
