/*
 * Keeps started programs and their arguments as an array in an INI file, and turns an entry into a
 * display label or a start request. load and save share the group and key names, so changing one
 * makes lists already stored unreadable. remember changes the list in memory alone; save has to
 * follow for the change to last.
 */
#include "process/launch_list.h"
#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace tobimaru {

namespace {
const QString kGroup = QStringLiteral("Emulators");
const QString kProgram = QStringLiteral("program");
const QString kArguments = QStringLiteral("arguments");
} // namespace

QString LaunchCommand::label() const {
    // Blank arguments are left out altogether, so the label has no trailing space.
    const QString name = QFileInfo(program).fileName();
    return arguments.trimmed().isEmpty() ? name : name + QLatin1Char(' ') + arguments.trimmed();
}

platform::StartRequest LaunchCommand::request() const {
    platform::StartRequest request;
    // Program and arguments are encoded as file names, since an argument may itself be a path.
    request.program = QFile::encodeName(program).toStdString();
    for (const QString& arg : QProcess::splitCommand(arguments))
        request.arguments.push_back(QFile::encodeName(arg).toStdString());
    return request;
}

LaunchList LaunchList::load(const QString& settingsFile) {
    LaunchList list;
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return list;
    QSettings settings(settingsFile, QSettings::IniFormat);
    const int size = settings.beginReadArray(kGroup);
    // The limit counts entries kept, so a skipped empty or repeated one takes no place.
    for (int i = 0; i < size && list.commands_.size() < kMaxEntries; ++i) {
        settings.setArrayIndex(i);
        LaunchCommand command{settings.value(kProgram).toString(),
                              settings.value(kArguments).toString()};
        // The first entry of a program wins, which is the latest one in the order save writes.
        const bool seen =
            std::any_of(list.commands_.begin(), list.commands_.end(),
                        [&](const LaunchCommand& c) { return c.program == command.program; });
        if (!command.program.isEmpty() && !seen)
            list.commands_.append(command);
    }
    settings.endArray();
    return list;
}

bool LaunchList::save(const QString& settingsFile) const {
    if (settingsFile.isEmpty())
        return false;
    QSettings settings(settingsFile, QSettings::IniFormat);
    // Clears the old array first. Otherwise, saving two entries over three would leave the third
    // one's keys in the file.
    settings.remove(kGroup);
    settings.beginWriteArray(kGroup, static_cast<int>(commands_.size()));
    for (int i = 0; i < commands_.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kProgram, commands_[i].program);
        settings.setValue(kArguments, commands_[i].arguments);
    }
    settings.endArray();
    // Writes now, so that the status below covers the write itself and not just the calls before
    // it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void LaunchList::remember(const LaunchCommand& command) {
    // Arguments are not compared: the same program with new arguments replaces its old entry.
    commands_.removeIf([&](const LaunchCommand& c) { return c.program == command.program; });
    commands_.prepend(command);
    while (commands_.size() > kMaxEntries)
        commands_.removeLast();
}

} // namespace tobimaru
