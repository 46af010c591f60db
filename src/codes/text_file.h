#pragma once
// Reading the program's text files (code text files and collection files): CP932 text, one entry
// per line. Reading never shows anything; the caller turns a failure into its message.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>

class QIODevice;

namespace tobimaru {

/// The largest text file read. Code files are a few kilobytes; a file above this is refused
/// rather than loaded, so that choosing a disk image or a video by mistake cannot stall the window
/// for minutes while a list box takes millions of lines.
inline constexpr std::int64_t kMaxTextFileBytes = 1024 * 1024;
/// The longest line accepted, in bytes. Code lines are 13 characters and notes a sentence; a line
/// far longer is no code text (a binary file, a text without line breaks), and a list box takes
/// seconds to lay out a single line of hundreds of kilobytes, so such a file is refused.
inline constexpr qsizetype kMaxTextLineBytes = 4096;

/// How a file's bytes become text: the program's own files are CP932; the emulators' cheat files
/// are UTF-8, but older ones were written in the Japanese code page, so they are read as UTF-8
/// when the whole file is valid UTF-8 and as CP932 otherwise.
enum class TextEncoding { Ansi, Utf8OrAnsi };

/// Splits CP932 (or, by `encoding`, UTF-8) bytes into lines. A line ends at CR LF, at LF and at a
/// lone CR; the break is not part of the line. A last line without a break counts; data that ends
/// with a break has no empty line after it, and no data has no lines.
QStringList splitTextLines(QByteArrayView bytes, TextEncoding encoding = TextEncoding::Ansi);

enum class TextFileProblem {
    None,
    NotFound,     ///< nothing at the path
    NotAFile,     ///< a folder or a device, not a file
    NoPermission, ///< the file may not be read
    OpenFailed,   ///< opening failed for another reason
    ReadFailed,   ///< the read broke off
    TooLarge,     ///< above kMaxTextFileBytes
    LineTooLong,  ///< a line above kMaxTextLineBytes
    NotText,      ///< holds NUL bytes, which no text file has
};

struct TextFileLines {
    /// Every line of the file, in order; empty whenever `problem` is not None (nothing is half
    /// loaded).
    QStringList lines;
    TextFileProblem problem = TextFileProblem::None;
    /// What the system said when opening or reading failed.
    QString detail;
};

/// Reads all lines of the file at `path` (see splitTextLines). Only regular files are opened, so a
/// pipe or a device cannot block or run without end; files above `maxBytes` are refused.
TextFileLines readTextFileLines(const QString& path, std::int64_t maxBytes = kMaxTextFileBytes,
                                TextEncoding encoding = TextEncoding::Ansi);
/// The same from an open device, read in pieces up to `maxBytes` (+1 to tell a larger one).
TextFileLines readTextLines(QIODevice& device, std::int64_t maxBytes = kMaxTextFileBytes,
                            TextEncoding encoding = TextEncoding::Ansi);

/// The message that tells the user why the file `fileName` gave no lines (not for None).
QString textFileMessage(const TextFileLines& result, const QString& fileName);

// ---- Code text files holding both code lists ----------------------------------------------

/// The line that separates the normal code list from the automatic one in a saved code text file.
/// It begins with "'", so a program that does not know it reads it as a note, which "Code ON"
/// passes over.
inline const QString kAutomaticListMarker = QStringLiteral("'[自動更新]");

struct CodeTextLists {
    QStringList normal;
    QStringList automatic;
};

/// The lines of a code text file that keeps both lists: the normal lines, then, when there are
/// automatic lines, the marker and the automatic lines.
QStringList codeTextLines(const QStringList& normal, const QStringList& automatic);
/// A code text file's lines back into the lists: the lines after the first marker line go to the
/// automatic list, the others to the normal one (a file without the marker is all normal lines).
CodeTextLists splitCodeText(const QStringList& fileLines);

struct TextFileWrite {
    bool ok = false;
    /// What the system said when writing failed.
    QString detail;
};

/// Writes `lines` to the file at `path` as CP932 text, CR LF after each line, replacing the file
/// only once everything is written.
TextFileWrite writeTextFileLines(const QString& path, const QStringList& lines);

} // namespace tobimaru
