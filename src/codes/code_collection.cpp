/*
 * Finds the folders that make up the code collection, lists the files in them and cuts a file's
 * lines into sections. CollectionFolders::forProgramIn gathers the candidate folders, inUse
 * narrows them to those that count at the moment of the call, and the collection lookups walk that
 * result in order, so the first folder holding a name wins. The section functions work on lines
 * already read and touch no disk.
 */
#include "codes/code_collection.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace tobimaru {

namespace {
bool isHeader(const QString& line) {
    return line.startsWith(QChar('['));
}
// Test this before isHeader, which is also true for such a line.
bool endsSections(const QString& line) {
    return line.startsWith(QStringLiteral("[]"));
}
} // namespace

QString collectionFolderIn(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("ini"));
}

CollectionFolders CollectionFolders::forProgramIn(const QString& programFolder) {
    const QString subfolder = QStringLiteral("tobimaru/ini");
    CollectionFolders folders;
    folders.besideProgram = QDir::cleanPath(collectionFolderIn(programFolder));
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a home there is no user's folder; an empty path would name the working folder.
    if (!userData.isEmpty())
        folders.user = QDir::cleanPath(QDir(userData).filePath(subfolder));

    QStringList candidates{
        QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral("../share/") + subfolder))};
    // The system's list also contains the user's own data folder; the comparison below drops it
    // again.
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << QDir::cleanPath(QDir(data).filePath(subfolder));
    // Paths are compared as text, which works because each went through cleanPath. For a program
    // in /usr/bin, the relative candidate and the system folder /usr/share both become
    // /usr/share/tobimaru/ini, listed once.
    for (const QString& candidate : candidates)
        if (candidate != folders.besideProgram && candidate != folders.user &&
            !folders.installed.contains(candidate))
            folders.installed << candidate;
    return folders;
}

QStringList CollectionFolders::all() const {
    QStringList folders;
    for (const QString& folder : {besideProgram, user})
        if (!folder.isEmpty())
            folders << folder;
    return folders + installed;
}

QStringList CollectionFolders::inUse() const {
    if (!besideProgram.isEmpty() && QFileInfo(besideProgram).isDir())
        return {besideProgram};
    QStringList folders;
    if (!user.isEmpty())
        folders << user;
    return folders + installed;
}

std::optional<std::vector<CollectionFile>> collectionFiles(const CollectionFolders& folders) {
    std::optional<std::vector<CollectionFile>> files;
    QSet<QString> listed;
    for (const QString& folder : folders.inUse()) {
        const auto names = collectionFiles(folder);
        if (!names)
            continue;
        // Created at the first folder that can be listed, so a readable folder without files gives
        // an empty list and not nullopt.
        if (!files)
            files.emplace();
        const QDir dir(folder);
        for (const QString& name : *names) {
            if (listed.contains(name))
                continue;
            listed.insert(name);
            files->push_back({name, dir.filePath(name)});
        }
    }
    return files;
}

QString collectionFilePath(const CollectionFolders& folders, const QString& fileName) {
    const QStringList inUse = folders.inUse();
    for (const QString& folder : inUse) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    // This path names a file that does not exist yet. It is empty when there is no folder in use
    // at all.
    return inUse.isEmpty() ? QString() : QDir(inUse.front()).filePath(fileName);
}

std::optional<QStringList> collectionFiles(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QStringList names;
    // A dot anywhere in the name excludes the file, not just one before a known extension.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (!name.contains(QChar('.')))
            names << name;
    return names;
}

std::vector<CollectionFile> cheatFiles(const QStringList& folders,
                                       const QStringList& collectionFolders) {
    // Resolves symbolic links too, so one folder reached by two spellings compares equal. The
    // empty name is caught first because QDir would take it for the working folder.
    const auto canonical = [](const QString& folder) {
        return folder.isEmpty() ? QString() : QDir(folder).canonicalPath(); // empty when missing
    };
    QSet<QString> cheatFolders;
    for (const QString& folder : folders)
        cheatFolders.insert(canonical(folder));
    std::vector<CollectionFile> files;
    // A missing folder has the empty canonical path; seeding the set with it makes list() pass
    // such folders over.
    QSet<QString> listed{QString()};
    const auto list = [&](const QString& folder, const QStringList& patterns) {
        const QString path = canonical(folder);
        if (listed.contains(path))
            return;
        listed.insert(path);
        QDir dir(folder);
        // Name filters ignore case unless QDir::CaseSensitive is set, so "A.CHT" matches as well.
        dir.setNameFilters(patterns);
        dir.setFilter(QDir::Files | QDir::Readable);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        for (const QString& name : dir.entryList())
            files.push_back({name, dir.filePath(name)});
    };
    // A collection folder that is also a cheat folder is listed with the cheat folders, whole.
    for (const QString& folder : collectionFolders)
        if (!cheatFolders.contains(canonical(folder)))
            list(folder, {QStringLiteral("*.cht")});
    for (const QString& folder : folders)
        list(folder, {QStringLiteral("*.cht"), QStringLiteral("*.txt")});
    return files;
}

// The results index the unfiltered `files`, so they hold only as long as that list is unchanged.
std::vector<qsizetype> filterFiles(const std::vector<CollectionFile>& files, const QString& text) {
    std::vector<qsizetype> kept;
    kept.reserve(files.size());
    for (qsizetype i = 0; i < qsizetype(files.size()); ++i)
        if (text.isEmpty() || files[size_t(i)].name.contains(text, Qt::CaseInsensitive))
            kept.push_back(i);
    return kept;
}

QStringList sectionNames(const QStringList& fileLines) {
    QStringList names;
    for (const QString& line : fileLines) {
        if (endsSections(line))
            break;
        if (isHeader(line))
            names << line;
    }
    return names;
}

QStringList sectionLines(const QStringList& fileLines, const QString& header) {
    QStringList lines;
    const qsizetype n = fileLines.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A `header` that does not begin with "[" finds nothing, even if a code line equals it.
        if (!isHeader(fileLines[i]) || fileLines[i] != header)
            continue;
        // Moves the outer index along; the break below then ends the search, so a later section
        // with an equal header is not read.
        for (++i; i < n && !isHeader(fileLines[i]); ++i)
            lines << fileLines[i];
        break;
    }
    return lines;
}

// The cut keeps eight digits, a separator and four value digits: "80012345 ABCD gold" becomes
// "80012345 ABCD".
QStringList linesToAdd(const QStringList& shownLines) {
    QStringList lines;
    for (const QString& line : shownLines)
        if (!line.startsWith(QChar('\'')))
            lines << line.left(kCollectionLineLength);
    return lines;
}

} // namespace tobimaru
