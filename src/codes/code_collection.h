#pragma once
// The code collection: a folder of extensionless CP932 text files, each holding named sections of
// code lines. These functions read the folder and pick sections out of a file's lines; the
// browser window only shows what they return.
//
// A file's lines mean: a line that begins with "[]" ends the list of sections (and the section
// before it); another line that begins with "[" is a section header, named by the whole line; a
// line that begins with "'" is a comment of the current section (shown, never added); any other
// line is a code line of the current section. Lines before the first header belong to no section.

#include <QString>
#include <QStringList>

#include <optional>

namespace tobimaru {

/// How many characters of a collection line go into the code list.
inline constexpr int kCollectionLineLength = 13;

/// The collection folder beside the program: `programFolder` followed by "ini".
QString collectionFolderIn(const QString& programFolder);

/// The names of the files in `folder` that have no extension (no '.' in the name), sorted by name
/// without regard to case. nullopt when the folder does not exist or cannot be listed.
std::optional<QStringList> collectionFiles(const QString& folder);

/// The section headers offered to the user: every line that begins with "[" before the first line
/// that begins with "[]", in file order (equal headers are all listed).
QStringList sectionNames(const QStringList& fileLines);

/// The lines of the first section whose header equals `header`: the lines after the header up to
/// the next line that begins with "[" or the end of the file. Empty when there is no such header.
QStringList sectionLines(const QStringList& fileLines, const QString& header);

/// What "add" puts into the code list for the shown lines of a section: every line that does not
/// begin with "'", cut to its first kCollectionLineLength characters (empty lines included).
QStringList linesToAdd(const QStringList& shownLines);

} // namespace tobimaru
