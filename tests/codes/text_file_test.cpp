/*
 * Checks how bytes become text lines at three levels: splitting a byte array, reading an open
 * device, and reading a file by its path. The file tests write their input into a temporary folder
 * and read it back through the path. An empty line list alone does not mean failure, since an
 * empty file gives one too, so the tests look at the problem value as well. BreakingDevice and
 * /dev/zero supply the broken and endless input that an ordinary file cannot.
 */
#include "codes/text_file.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace tobimaru {
namespace {

/// "とびまる 無限" in CP932, written out so the test does not depend on an encoder.
const QByteArray kSjisTitle("\x82\xC6\x82\xD1\x82\xDC\x82\xE9 \x96\xB3\x8C\xC0");

TEST(SplitTextLines, LineBreaksAndEnds) {
    // An empty list and a list with one empty line are different results: "" gives the first,
    // "\r\n" the second. CR LF is one break only in that order; in "a\n\rb" the LF ends "a" and
    // the CR ends an empty line.
    struct Case {
        const char* label;
        QByteArray bytes;
        QStringList lines;
    } const cases[] = {
        {"empty data has no lines", "", {}},
        {"a last line without a break counts", "80012345 ABCD", {"80012345 ABCD"}},
        {"a break at the end adds no empty line", "a\r\n", {"a"}},
        {"CR LF", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"LF", "a\nb\nc", {"a", "b", "c"}},
        {"lone CR", "a\rb\rc", {"a", "b", "c"}},
        {"mixed breaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines are kept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"only a break is one empty line", "\r\n", {""}},
        {"blanks stay", "  x  \t\r\n", {"  x  \t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(splitTextLines(c.bytes), c.lines);
    }
}

// The last check puts a character whose second byte is 0x5C before a real 0x5C. The bytes must be
// decoded in pairs, 0x95 0x5C to 表, or a stray backslash would appear.
TEST(SplitTextLines, ShiftJisArrivesAsText) {
    const QByteArray title = "[" + kSjisTitle + "]\r\n800C0100 03E7\r\n";
    const QStringList lines = splitTextLines(title);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("[とびまる 無限]"));
    EXPECT_EQ(lines[1], QStringLiteral("800C0100 03E7"));
    // 0x5C is the yen sign's byte in CP932; Windows, and this program, read it as '\'.
    EXPECT_EQ(splitTextLines("\x95\x5C\\"), QStringList{QStringLiteral("表\\")});
}

class TextFileTest : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        // A failed open uses EXPECT because ASSERT cannot stand in a function that returns a
        // value. The local QFile closes on return, which flushes the bytes before a test reads the
        // path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(TextFileTest, ReadsEveryLine) {
    const TextFileLines empty = readTextFileLines(file("empty.txt", ""));
    EXPECT_EQ(empty.problem, TextFileProblem::None);
    EXPECT_TRUE(empty.lines.isEmpty());

    const TextFileLines codes =
        readTextFileLines(file("codes.txt", "[" + kSjisTitle + "]\r\n80012345 ABCD\r\n\r\n3001"));
    EXPECT_EQ(codes.problem, TextFileProblem::None);
    EXPECT_EQ(codes.lines,
              (QStringList{QStringLiteral("[とびまる 無限]"), "80012345 ABCD", "", "3001"}));
}

TEST_F(TextFileTest, LargeFileAcrossReadPieces) {
    // Lines that straddle the reader's 64 KiB pieces arrive whole.
    QByteArray bytes;
    QStringList expected;
    for (int i = 0; bytes.size() < 300 * 1024; ++i) {
        const QByteArray line = QByteArray::number(i).rightJustified(7 + i % 5, '0') + " 0001";
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        expected << QString::fromLatin1(line);
    }
    const TextFileLines read = readTextFileLines(file("large.txt", bytes));
    EXPECT_EQ(read.problem, TextFileProblem::None);
    EXPECT_EQ(read.lines, expected);
}

TEST_F(TextFileTest, FailuresGiveNoLinesAndAMessage) {
    QByteArray atLimits;
    while (atLimits.size() + kMaxTextLineBytes + 1 <= kMaxTextFileBytes)
        atLimits += QByteArray(kMaxTextLineBytes, 'a') + '\n';
    // The loop stops when a full line and its break no longer fit, so this tail is at most
    // kMaxTextLineBytes long. It has no break but still counts as a line, the + 1 in the count
    // below, which needs the tail to be non-empty.
    atLimits += QByteArray(kMaxTextFileBytes - atLimits.size(), 'b');
    ASSERT_EQ(atLimits.size(), kMaxTextFileBytes);
    const TextFileLines full = readTextFileLines(file("limits.txt", atLimits));
    EXPECT_EQ(full.problem, TextFileProblem::None) << "a file and lines just at the limits";
    EXPECT_EQ(full.lines.size(), kMaxTextFileBytes / (kMaxTextLineBytes + 1) + 1);

    // The binary case passes its length, 15 bytes of text and 3 more, because a QByteArray built
    // from the literal alone would end at the first null.
    struct Case {
        const char* label;
        QString path;
        TextFileProblem problem;
    } const cases[] = {
        {"missing file", dir.filePath("missing.txt"), TextFileProblem::NotFound},
        {"a folder", dir.path(), TextFileProblem::NotAFile},
        {"a device that never ends", "/dev/zero", TextFileProblem::NotAFile},
        {"above the limit", file("huge.txt", QByteArray(kMaxTextFileBytes + 1, 'a')),
         TextFileProblem::TooLarge},
        {"a line above the limit",
         file("long.txt", "80012345 ABCD\r\n" + QByteArray(kMaxTextLineBytes + 1, '\x88') + "\r\n"),
         TextFileProblem::LineTooLong},
        {"a last line above the limit",
         file("tail.txt", "a\n" + QByteArray(kMaxTextLineBytes + 1, 'x')),
         TextFileProblem::LineTooLong},
        {"binary data", file("binary", QByteArray("80012345 ABCD\r\n\0\x01\x02", 18)),
         TextFileProblem::NotText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TextFileLines read = readTextFileLines(c.path);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_TRUE(read.lines.isEmpty());
        const QString message = textFileMessage(read, QStringLiteral("name.txt"));
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("ファイルを読み込めませんでした。\rname.txt\r")))
            << message.toStdString();
    }
}

TEST_F(TextFileTest, UnreadableFile) {
    const QString path = file("secret.txt", "80012345 ABCD\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    if (::access(path.toLocal8Bit().constData(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission (root)";
    const TextFileLines read = readTextFileLines(path);
    EXPECT_EQ(read.problem, TextFileProblem::NoPermission);
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_TRUE(
        textFileMessage(read, path).contains(QStringLiteral("読み取りが許可されていません")));
}

/// A device whose read breaks off after some bytes.
class BreakingDevice : public QIODevice {
public:
    explicit BreakingDevice(QByteArray head) : head_(std::move(head)) { open(QIODevice::ReadOnly); }

protected:
    // Hands out the stored bytes first and fails only once they are used up, so the error comes
    // after two complete lines.
    qint64 readData(char* data, qint64 maxSize) override {
        if (head_.isEmpty()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, head_.size());
        std::memcpy(data, head_.constData(), static_cast<size_t>(n));
        head_.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_;
};

TEST(TextLinesFromDevice, ReadErrorLoadsNothing) {
    BreakingDevice device("80012345 ABCD\r\n80012347 0001\r\n");
    const TextFileLines read = readTextLines(device);
    EXPECT_EQ(read.problem, TextFileProblem::ReadFailed);
    EXPECT_TRUE(read.lines.isEmpty()) << "half a file is not loaded";
    const QString message = textFileMessage(read, QStringLiteral("codes.txt"));
    EXPECT_TRUE(message.contains(QStringLiteral("読み込みの途中でエラーが起きました。")));
    EXPECT_TRUE(message.contains(QStringLiteral("Input/output error")));
}

TEST(TextLinesFromDevice, EndlessDeviceStopsAtTheLimit) {
    // A source that never ends is refused once it passes the limit, instead of growing forever.
    QFile zero(QStringLiteral("/dev/zero"));
    if (!zero.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /dev/zero";
    // The open device is passed directly, so the NotAFile answer that the path /dev/zero gets does
    // not apply here. The small limit keeps the read short.
    EXPECT_EQ(readTextLines(zero, 4096).problem, TextFileProblem::TooLarge);
}

} // namespace
} // namespace tobimaru
