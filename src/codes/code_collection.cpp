#include "codes/code_collection.h"

#include <QDir>

namespace tobimaru {

namespace {
bool isHeader(const QString& line) {
    return line.startsWith(QChar('['));
}
bool endsSections(const QString& line) {
    return line.startsWith(QStringLiteral("[]"));
}
} // namespace

QString collectionFolderIn(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("ini"));
}

std::optional<QStringList> collectionFiles(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (!name.contains(QChar('.')))
            names << name;
    return names;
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
        if (!isHeader(fileLines[i]) || fileLines[i] != header)
            continue;
        for (++i; i < n && !isHeader(fileLines[i]); ++i)
            lines << fileLines[i];
        break;
    }
    return lines;
}

QStringList linesToAdd(const QStringList& shownLines) {
    QStringList lines;
    for (const QString& line : shownLines)
        if (!line.startsWith(QChar('\'')))
            lines << line.left(kCollectionLineLength);
    return lines;
}

} // namespace tobimaru
