/*
 * Loads text files into lines under size limits, words a failure as a message, and saves lines
 * back. readTextFileLines checks the path and hands the open file to readTextLines, which gathers
 * the bytes, refuses unsuitable content and only then has splitTextLines decode them. A failure
 * travels in the result's problem and detail, with lines left empty. codeTextLines and
 * splitCodeText join and separate the two code lists around a marker line and touch no file
 * themselves.
 */
#include "codes/text_file.h"

#include "process/ansi_text.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace tobimaru {

namespace {
/// The length in bytes of the longest line, breaks not counted.
qsizetype longestLine(QByteArrayView bytes) {
    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The LF of a CR LF pair counts as ending an extra line of length 0, which cannot raise
        // the maximum.
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    // The last line may have no break, so its length is compared here; after a closing break start
    // equals the size and this adds 0.
    return std::max(longest, bytes.size() - start);
}
} // namespace

QStringList splitTextLines(QByteArrayView bytes, TextEncoding encoding) {
    bool utf8 = false;
    if (encoding == TextEncoding::Utf8OrAnsi) {
        QStringDecoder check(QStringDecoder::Utf8);
        // The decoded text is dropped and only the error flag is used. It settles the encoding for
        // all lines together, so one file is not decoded partly as UTF-8 and partly as CP932.
        [[maybe_unused]] const QString whole = check.decode(bytes);
        utf8 = !check.hasError();
    }
    const auto text = [utf8](QByteArrayView line) {
        return utf8 ? QString::fromUtf8(line) : ansiToText(line);
    };
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // CP932 trail bytes start at 0x40, so CR and LF are never part of a double-byte character.
        lines << text(bytes.sliced(start, i - start));
        // Steps over the LF of a CR LF pair so that the pair ends one line, not two: "A\r\nB"
        // gives "A" and "B" with no empty line between.
        if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text(bytes.sliced(start));
    return lines;
}

TextFileLines readTextLines(QIODevice& device, std::int64_t maxBytes, TextEncoding encoding) {
    TextFileLines result;
    QByteArray data;
    constexpr qint64 kPiece = 64 * 1024;
    char piece[kPiece];
    for (;;) {
        const qint64 got = device.read(piece, kPiece);
        if (got < 0) {
            result.problem = TextFileProblem::ReadFailed;
            result.detail = device.errorString();
            return result;
        }
        if (got == 0)
            break;
        data.append(piece, got);
        // Tested after each piece, so memory use stays within maxBytes plus one 64 KB piece
        // however much the device delivers.
        if (data.size() > maxBytes) {
            result.problem = TextFileProblem::TooLarge;
            return result;
        }
    }
    if (data.contains('\0')) {
        result.problem = TextFileProblem::NotText;
        return result;
    }
    // Measured on the raw bytes before decoding, so the limit counts bytes: a line of double-byte
    // characters reaches it with half as many characters.
    if (longestLine(data) > kMaxTextLineBytes) {
        result.problem = TextFileProblem::LineTooLong;
        return result;
    }
    // A byte order mark that UTF-8 editors put first is no part of the first line.
    if (encoding == TextEncoding::Utf8OrAnsi && data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    result.lines = splitTextLines(data, encoding);
    return result;
}

TextFileLines readTextFileLines(const QString& path, std::int64_t maxBytes, TextEncoding encoding) {
    TextFileLines result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.problem = TextFileProblem::NotFound;
        return result;
    }
    if (!info.isFile()) {
        result.problem = TextFileProblem::NotAFile;
        return result;
    }
    // Turns a large file away before it is opened. readTextLines counts again while reading, since
    // the size can change after this point.
    if (info.size() > maxBytes) {
        result.problem = TextFileProblem::TooLarge;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Either the error code of the failed open or the file's own permissions can mark this as
        // a permission problem; the rest is OpenFailed.
        result.problem = file.error() == QFileDevice::PermissionsError || !info.isReadable()
                             ? TextFileProblem::NoPermission
                             : TextFileProblem::OpenFailed;
        result.detail = file.errorString();
        return result;
    }
    return readTextLines(file, maxBytes, encoding);
}

QString textFileMessage(const TextFileLines& result, const QString& fileName) {
    QString reason;
    switch (result.problem) {
    case TextFileProblem::None:
        return QString();
    case TextFileProblem::NotFound:
        reason = QStringLiteral("ファイルが見つかりません。");
        break;
    case TextFileProblem::NotAFile:
        reason = QStringLiteral("ファイルではありません。");
        break;
    case TextFileProblem::NoPermission:
        reason = QStringLiteral("読み取りが許可されていません。");
        break;
    case TextFileProblem::OpenFailed:
        reason = QStringLiteral("ファイルを開けません。");
        break;
    case TextFileProblem::ReadFailed:
        reason = QStringLiteral("読み込みの途中でエラーが起きました。");
        break;
    case TextFileProblem::TooLarge:
        reason =
            QStringLiteral("ファイルが大きすぎます（%1 KB まで）。").arg(kMaxTextFileBytes / 1024);
        break;
    case TextFileProblem::LineTooLong:
        reason = QStringLiteral("行が長すぎます（1 行 %1 バイトまで）。").arg(kMaxTextLineBytes);
        break;
    case TextFileProblem::NotText:
        reason = QStringLiteral("テキストファイルではありません。");
        break;
    }
    QString text = QStringLiteral("ファイルを読み込めませんでした。\r") + fileName +
                   QStringLiteral("\r") + reason;
    // Only failed opens and reads fill in detail, so the other problems end with the reason alone.
    if (!result.detail.isEmpty())
        text += QStringLiteral("\r(") + result.detail + QStringLiteral(")");
    return text;
}

QStringList codeTextLines(const QStringList& normal, const QStringList& automatic) {
    QStringList lines = normal;
    if (!automatic.isEmpty())
        lines << kAutomaticListMarker << automatic;
    return lines;
}

CodeTextLists splitCodeText(const QStringList& fileLines) {
    CodeTextLists lists;
    // Compares whole lines, so a line that merely contains the marker text does not split the
    // list. A second marker line stays in the automatic list as an ordinary entry.
    const qsizetype marker = fileLines.indexOf(kAutomaticListMarker);
    if (marker < 0) {
        lists.normal = fileLines;
        return lists;
    }
    lists.normal = fileLines.mid(0, marker);
    lists.automatic = fileLines.mid(marker + 1);
    return lists;
}

TextFileWrite writeTextFileLines(const QString& path, const QStringList& lines) {
    TextFileWrite result;
    QByteArray bytes;
    // The last line gets its CR LF too; splitTextLines adds no empty line after a closing break,
    // so reading back gives the same number of lines.
    for (const QString& line : lines)
        bytes += textToAnsi(line) + "\r\n";
    QSaveFile file(path);
    // The chain stops at the first step that fails. QSaveFile writes to a temporary file and
    // replaces the target only in commit, so after a failed open or write the old file is still
    // there unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        result.detail = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tobimaru
