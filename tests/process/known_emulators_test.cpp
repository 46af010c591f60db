/*
 * Checks how a list of emulator names is built, matched against process image names, and used to
 * order the lines of a process picker. The lists come from names given directly, from lines of
 * text, from files written here and from the list in the source tree. Each is then queried through
 * contains, which ignores case and one ".exe" ending. The last test passes a list to pickerLines
 * together with a process table and checks the order and the marks.
 */
#include "process/known_emulators.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tobimaru {

// GoogleTest calls this to show a PickerLine when a comparison fails. It is found by
// argument-dependent lookup, so it has to stay outside the unnamed namespace below.
void PrintTo(const PickerLine& line, std::ostream* os) {
    *os << line.text.toStdString() << (line.emulator ? " (emulator)" : "");
}

namespace {

TEST(KnownEmulators, NamesMatchWithoutRegardToCaseOrExe) {
    // The ending comes off the listed names as well as the queried ones, in either case. The entry
    // ".exe" is then left with no name, and it must match neither an empty image name nor ".exe"
    // itself.
    const KnownEmulators known({QStringLiteral("mednafen"), QStringLiteral("ePSXe.exe"),
                                QStringLiteral("PCSX-Redux"), QStringLiteral("BLEEM!.EXE"),
                                QStringLiteral(".exe")});
    struct Case {
        const char* image;
        bool known;
    } const cases[] = {
        {"mednafen", true},
        {"MEDNAFEN", true},
        {"mednafen.exe", true}, // a Windows build under Wine
        {"Mednafen.EXE", true},
        {"epsxe", true}, // listed with ".exe", running without
        {"pcsx-redux.exe", true},
        {"BLEEM!", true},
        {"mednafen.ex", false},
        {"mednafen2", false},
        {"med", false},
        {"mednafen.exe.exe", false}, // only one ".exe" comes off
        {" mednafen", false},        // image names are not trimmed
        {"", false},                 // ".exe" alone names no process
        {".exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(known.contains(QString::fromUtf8(c.image)), c.known);
    }
}

TEST(KnownEmulators, FileLinesGiveTheNamesOfTheEmulatorsSection) {
    // Names count only while the latest header is the emulators section, whose header matches in
    // any case and with blanks around it. Blanks around a name are dropped, those inside it are
    // kept. A semicolon starts a comment only at the beginning of a line, so
    // "name;with;semicolons" is one name.
    const QStringList lines = {
        QStringLiteral("before = any section"),
        QStringLiteral("[Other]"),
        QStringLiteral("other-section"),
        QStringLiteral("  [emulators]  "),
        QStringLiteral("; a comment"),
        QStringLiteral("   # another comment"),
        QString(),
        QStringLiteral("   "),
        QStringLiteral("  duckstation-qt  "),
        QStringLiteral("Program With Spaces.exe"),
        QStringLiteral("name;with;semicolons"),
        QStringLiteral("[Later]"),
        QStringLiteral("later-section"),
        QStringLiteral("[Emulators]"),
        QStringLiteral("second-part"),
    };
    const KnownEmulators known = KnownEmulators::fromLines(lines);
    struct Case {
        const char* image;
        bool known;
    } const cases[] = {
        {"duckstation-qt", true},
        {"program with spaces", true},
        {"name;with;semicolons", true},
        {"second-part", true}, // a section may come twice
        {"before = any section", false},
        {"other-section", false},
        {"later-section", false},
        {"; a comment", false},
        {"a comment", false},
        {"# another comment", false},
        {"[Other]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(known.contains(QString::fromUtf8(c.image)), c.known);
    }
}

TEST(KnownEmulators, FileReadsUtf8AndAnUnreadableOneMarksNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(kEmulatorListFileName));
    {
        // The inner scope closes the file, which writes out its buffered text before fromFile
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A byte order mark, as some editors write, and Windows line ends.
        file.write("\xEF\xBB\xBF[Emulators]\r\n\xE3\x82\xA8\xE3\x83\x9F\xE3\x83\xA5.exe\r\n"
                   "pcsxr\r\n");
    }
    // If the byte order mark stayed on the first line, "[Emulators]" would not be recognised as a
    // header and neither name would be listed. The check with "\r" shows that the line end is not
    // kept as part of the name.
    const KnownEmulators known = KnownEmulators::fromFile(path);
    EXPECT_TRUE(known.contains(QStringLiteral("エミュ.exe")));
    EXPECT_TRUE(known.contains(QStringLiteral("pcsxr")));
    EXPECT_FALSE(known.contains(QStringLiteral("pcsxr\r")));

    // Three ways to fail: a file that does not exist, a directory in place of a file, and a null
    // path. Each has to give an empty list, not an error.
    for (const QString& unreadable :
         {dir.filePath(QStringLiteral("missing.ini")), dir.path(), QString()}) {
        SCOPED_TRACE(unreadable.toStdString());
        const KnownEmulators none = KnownEmulators::fromFile(unreadable);
        EXPECT_TRUE(none.empty());
        EXPECT_FALSE(none.contains(QStringLiteral("pcsxr")));
    }
}

TEST(KnownEmulators, ShippedFileNamesTheCommonEmulators) {
    // Reads the list from the source tree, whose directory comes from a macro set by the build, so
    // an edit that drops or misspells one of these names fails here.
    const KnownEmulators known = KnownEmulators::fromFile(
        QDir(QStringLiteral(TOBIMARU_SOURCE_INI)).filePath(kEmulatorListFileName));
    for (const char* image :
         {"mednafen", "retroarch", "pcsxr", "pcsx-redux", "PCSX-Redux.exe", "duckstation-qt",
          "duckstation-nogui", "duckstation-qt-x64-ReleaseLTCG.exe", "DuckStation", "pcsx_rearmed",
          "ePSXe.exe", "ePSXe", "psxfin.exe", "BLEEM!.EXE", "TNKXFS.DAT"}) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(known.contains(QString::fromLatin1(image)));
    }
    // Ordinary programs, and the Wine loader itself, must stay unmarked.
    for (const char* image : {"AppRun", "bash", "wine64-preloader", "Xorg"})
        EXPECT_FALSE(known.contains(QString::fromLatin1(image))) << image;
}

TEST(KnownEmulators, PickerListsTheEmulatorsFirstInTableOrder) {
    // mednafen (0x20) stands before ePSXe.exe (0x1F), so an order by process number would show.
    // The expected lines keep the table's order within both groups.
    const ProcessTableT table = {
        {QStringLiteral("systemd"), 1},        {QStringLiteral("mednafen"), 0x20},
        {QStringLiteral("bash"), 0x21},        {QStringLiteral("ePSXe.exe"), 0x1F},
        {QStringLiteral("my:emu name"), 0x30}, {QStringLiteral("Xorg"), 0x10}};
    const KnownEmulators known({QStringLiteral("epsxe"), QStringLiteral("MEDNAFEN")});
    // The process number is written as eight hex digits, then a colon, then the image name as it
    // is; a name with a colon of its own, "my:emu name", is neither cut nor escaped.
    EXPECT_EQ(pickerLines(table, known), (std::vector<PickerLine>{
                                             {QStringLiteral("00000020:mednafen"), true},
                                             {QStringLiteral("0000001F:ePSXe.exe"), true},
                                             {QStringLiteral("00000001:systemd"), false},
                                             {QStringLiteral("00000021:bash"), false},
                                             {QStringLiteral("00000030:my:emu name"), false},
                                             {QStringLiteral("00000010:Xorg"), false},
                                         }));
    // Without names the lines are the table's, unmarked.
    const std::vector<PickerLine> plain = pickerLines(table, KnownEmulators());
    // Stops the test on a wrong count, so that the loop does not pass over missing lines or an
    // empty result.
    ASSERT_EQ(plain.size(), table.size());
    // With no emulators known, the picker's texts have to equal those of processListLines, which
    // keeps the two functions in step on format and order.
    const QStringList texts = processListLines(table);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].text, texts[static_cast<qsizetype>(i)]);
        EXPECT_FALSE(plain[i].emulator);
    }
}

} // namespace
} // namespace tobimaru
