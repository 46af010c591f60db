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
#include <vector>

namespace tobimaru {

/// How many characters of a collection line go into the code list.
inline constexpr int kCollectionLineLength = 13;

/// The collection folder beside the program: `programFolder` followed by "ini".
QString collectionFolderIn(const QString& programFolder);

/// Where the code collection is looked for, in this order. The folder beside the program, when it
/// exists, is the whole collection: a portable copy and the build folder keep their own. Otherwise
/// the collection is the user's folder and the installed ones together: the user's files first,
/// and a file the user keeps hides an installed one of the same name.
struct CollectionFolders {
    /// "ini" beside the program.
    QString besideProgram;
    /// The user's own folder: the user's data folder (QStandardPaths::GenericDataLocation, on
    /// Linux $XDG_DATA_HOME or ~/.local/share) followed by "tobimaru/ini".
    QString user;
    /// The folders an installation puts the sample collection in: "../share/tobimaru/ini" from
    /// the program, then "tobimaru/ini" in each of the system's data folders ($XDG_DATA_DIRS).
    QStringList installed;

    /// The folders of the program in `programFolder`, with the data folders of QStandardPaths as
    /// they are now (the environment is read at each call). No folder is listed twice.
    static CollectionFolders forProgramIn(const QString& programFolder);

    /// Every folder in the order they are looked at.
    QStringList all() const;
    /// The folders the collection consists of now, first one first: besideProgram alone when it
    /// exists, otherwise the user's and the installed ones (whether they exist or not).
    QStringList inUse() const;
};

/// One file of the collection: its name, as the browser lists it, and where it lies.
struct CollectionFile {
    QString name;
    QString path;

    friend bool operator==(const CollectionFile&, const CollectionFile&) = default;
};

/// The files of the collection: the extensionless files of each folder in use, folder by folder
/// (each folder's sorted as collectionFiles(QString) sorts), a name listed once, from the first
/// folder that has it. nullopt when none of those folders exists or can be listed.
std::optional<std::vector<CollectionFile>> collectionFiles(const CollectionFolders& folders);

/// The path of the file `fileName` in the first folder in use that holds it; when none does, its
/// path in the first folder in use, where the user would put it.
QString collectionFilePath(const CollectionFolders& folders, const QString& fileName);

/// The emulators' cheat files in `folders` (their ".cht" and ".txt" files, any case), listed by
/// file name, folder by folder, each folder's sorted by name without regard to case. Folders that
/// do not exist are passed over; a file is listed once even when a folder is named twice.
/// `collectionFolders` come first and give their ".cht" files only (a player may copy one there;
/// a ".txt" beside the collection's own files is more likely notes); a folder that is also one of
/// `folders` is listed with them.
std::vector<CollectionFile> cheatFiles(const QStringList& folders,
                                       const QStringList& collectionFolders = {});

/// The indexes of the files whose name holds `text`, without regard to case, in list order;
/// every file for an empty text.
std::vector<qsizetype> filterFiles(const std::vector<CollectionFile>& files, const QString& text);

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
