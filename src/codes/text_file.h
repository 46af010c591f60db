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

/// Splits CP932 bytes into lines. A line ends at CR LF, at LF and at a lone CR; the break is not
/// part of the line. A last line without a break counts; data that ends with a break has no empty
/// line after it, and no data has no lines.
QStringList splitTextLines(QByteArrayView bytes);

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
TextFileLines readTextFileLines(const QString& path, std::int64_t maxBytes = kMaxTextFileBytes);
/// The same from an open device, read in pieces up to `maxBytes` (+1 to tell a larger one).
TextFileLines readTextLines(QIODevice& device, std::int64_t maxBytes = kMaxTextFileBytes);

/// The message that tells the user why the file `fileName` gave no lines (not for None).
QString textFileMessage(const TextFileLines& result, const QString& fileName);

} // namespace tobimaru
