/*
 * Checks how code collections are read: the section headers of a file, the lines under one header,
 * the part of those lines that goes into a code list, and the folders where collection files are
 * looked up. The text cases work on string lists in memory. The cases with several folders go
 * through the CollectionLookup fixture: make() builds a fresh temporary tree from a layout, then
 * where() turns the resulting paths into short tags that can be compared. The last test redirects
 * the environment through ScopedEnv before it asks for a program's folders.
 */
#include "codes/code_collection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace tobimaru {
namespace {

/// The six-line example file: two sections, a comment in the first, the end mark last.
const QStringList kExample = {"[Infinite energy]", "'Player 1",     "80012345 03E7",
                              "[Max money]",       "30054321 0063", "[]"};

// A header is a line whose first character is "[", and it is offered whole: "[A] x " keeps its
// text and its trailing blank, while " [not a header]" is passed over for its leading blank. The
// first line that starts with "[]" stops the listing, so [B] after it is not reached.
TEST(CodeCollection, SectionNames) {
    struct Case {
        const char* label;
        QStringList file;
        QStringList names;
    } const cases[] = {
        {"the example", kExample, {"[Infinite energy]", "[Max money]"}},
        {"a header after [] is not offered",
         {"[A]", "80000000 0001", "[]", "[B]", "80000002 0002"},
         {"[A]"}},
        {"[] with text after it still ends the list", {"[A]", "[] end", "[B]"}, {"[A]"}},
        {"first line [] offers nothing", {"[]", "[A]", "80000000 0001"}, {}},
        {"no headers offers nothing", {"80000000 0001", "'note"}, {}},
        {"equal headers are both listed", {"[A]", "1", "[A]", "2"}, {"[A]", "[A]"}},
        {"the whole line is the name", {" [not a header]", "[A] x "}, {"[A] x "}},
        {"empty file", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sectionNames(c.file), c.names);
    }
}

// A section starts after the first line equal to the header and stops before the next line that
// starts with "[", or at the end of the file. Nothing is filtered at this stage: for "[B]" in
// lastRunsToEnd the comment and the empty last line are both returned.
TEST(CodeCollection, SectionLines) {
    const QStringList lastRunsToEnd = {"[A]", "80000000 0001", "[B]", "'last", "80000002 0002", ""};
    const QStringList sameHeaderTwice = {"[A]", "80000000 0001", "[B]", "[A]", "80000004 0004"};
    struct Case {
        const char* label;
        QStringList file;
        QString header;
        QStringList lines;
    } const cases[] = {
        {"first section with its comment",
         kExample,
         "[Infinite energy]",
         {"'Player 1", "80012345 03E7"}},
        {"second section ends at []", kExample, "[Max money]", {"30054321 0063"}},
        {"the last section runs to the end of the file",
         lastRunsToEnd,
         "[B]",
         {"'last", "80000002 0002", ""}},
        {"two sections with the same header: the first", sameHeaderTwice, "[A]", {"80000000 0001"}},
        {"a section without lines", {"[A]", "[B]", "1"}, "[A]", {}},
        {"no such header", kExample, "[Nothing]", {}},
        {"a line that only looks like the header", {"'[A]", "1", "[A]", "2"}, "[A]", {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sectionLines(c.file, c.header), c.lines);
    }
}

// Thirteen characters hold eight digits, a blank and four digits, so "80012345 03E7 max hp" loses
// its note and becomes a plain code line. The cut counts characters, not bytes: the Japanese line
// keeps 13 characters, though each takes three bytes in UTF-8. Only an apostrophe in the first
// place makes a comment, so the last line stays and is cut like the others.
TEST(CodeCollection, LinesToAdd) {
    // Comments stay out, lines are cut to 13 characters, empty lines go in as empty lines.
    const QStringList shown = {"'Player 1",
                               "80012345 03E7",
                               "80012345 03E7 max hp",
                               "",
                               QStringLiteral("全角の説明が十三文字より長い行です"),
                               " 'not a comment"};
    EXPECT_EQ(linesToAdd(shown),
              (QStringList{"80012345 03E7", "80012345 03E7", "",
                           QStringLiteral("全角の説明が十三文字より長"), " 'not a comme"}));
    EXPECT_EQ(linesToAdd(sectionLines(kExample, "[Infinite energy]")),
              QStringList{"80012345 03E7"});
}

TEST(CodeCollection, FilesWithoutExtension) {
    QTemporaryDir dir;
    for (const char* name : {"zeta", "Alpha", "beta", "notes.txt", ".hidden", "a.b.c"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The folder's name has no dot, so a filter on names alone would let it through; it must be
    // left out because it is not a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const auto files = collectionFiles(dir.path());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (QStringList{"Alpha", "beta", "zeta"}));

    // A missing folder gives no value, not an empty list, so a caller can tell it from a folder
    // without files.
    EXPECT_FALSE(collectionFiles(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(collectionFolderIn(QStringLiteral("/opt/tobimaru/bin")),
              QStringLiteral("/opt/tobimaru/bin/ini"));
    EXPECT_EQ(collectionFolderIn(QStringLiteral("/opt/tobimaru/bin/")),
              QStringLiteral("/opt/tobimaru/bin/ini"));
}

/// A collection laid out in a temporary folder: "bin/ini" beside a program, the user's folder and
/// two installed ones, each made only when a case puts files in it.
class CollectionLookup : public ::testing::Test {
protected:
    // {} and {"-"} are different cases: {} creates the folder and leaves it empty, {"-"} does not
    // create it. An empty folder beside the program still hides the others, so both are needed.
    struct Layout {
        QStringList besideProgram, user, installed, system; // file names; {"-"}: no folder
    };
    // emplace() removes the previous temporary tree before making a new one, so each case starts
    // empty and paths from an earlier call no longer exist. The checks are EXPECT_ ones because
    // ASSERT_ cannot be used in a function that returns a value.
    CollectionFolders make(const Layout& layout) {
        root.emplace();
        const CollectionFolders folders{
            root->filePath(QStringLiteral("bin/ini")),
            root->filePath(QStringLiteral("home/.local/share/tobimaru/ini")),
            {root->filePath(QStringLiteral("share/tobimaru/ini")),
             root->filePath(QStringLiteral("usr/share/tobimaru/ini"))}};
        const std::pair<QString, QStringList> places[] = {
            {folders.besideProgram, layout.besideProgram},
            {folders.user, layout.user},
            {folders.installed[0], layout.installed},
            {folders.installed[1], layout.system}};
        for (const auto& [folder, names] : places) {
            if (names == QStringList{"-"})
                continue;
            EXPECT_TRUE(QDir().mkpath(folder));
            for (const QString& name : names) {
                // Opening for writing creates an empty file, which is enough here: the cases
                // compare names and places, not contents.
                QFile file(QDir(folder).filePath(name));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
            }
        }
        return folders;
    }
    /// "name@folder" for each listed file, folder one of beside, user, installed, system.
    QStringList listing(const CollectionFolders& folders) {
        // Finding no folder becomes the single entry "(none)", which keeps it apart from a folder
        // with nothing to list, for which the result is empty.
        const auto files = collectionFiles(folders);
        if (!files)
            return {QStringLiteral("(none)")};
        QStringList lines;
        for (const CollectionFile& file : *files)
            lines << file.name + QChar('@') + where(folders, file.path);
        return lines;
    }
    // Compares only the folder part of the path, so it also works for a file that does not exist.
    // value() gives an empty string for an index beyond the list instead of failing, and an
    // unmatched path is returned in full so that a failed check shows it.
    static QString where(const CollectionFolders& folders, const QString& path) {
        const QString folder = QFileInfo(path).path();
        if (folder == folders.besideProgram)
            return QStringLiteral("beside");
        if (folder == folders.user)
            return QStringLiteral("user");
        if (folder == folders.installed.value(0))
            return QStringLiteral("installed");
        if (folder == folders.installed.value(1))
            return QStringLiteral("system");
        return QStringLiteral("elsewhere:") + path;
    }

    // Optional so that make() can replace the tree several times within one test; the last tree
    // goes away with the fixture.
    std::optional<QTemporaryDir> root;
};

// Without a folder beside the program, the user's list comes first and the installed folders add
// the names not yet taken. Names are ordered within each folder, not over the whole list, which is
// why Mine@user stands before Alpha@installed.
TEST_F(CollectionLookup, FilesOfTheFolders) {
    const QStringList none{"-"};
    struct Case {
        const char* label;
        Layout layout;
        QStringList files;
    } const cases[] = {
        {"only the installed sample",
         {none, none, {"StandIn", "emulators.ini"}, none},
         {"StandIn@installed"}},
        {"the user's files first, then the installed ones not shadowed",
         {none, {"Mine", "StandIn"}, {"Alpha", "StandIn", "Zed"}, none},
         {"Mine@user", "StandIn@user", "Alpha@installed", "Zed@installed"}},
        {"a name once across the installed folders",
         {none, none, {"StandIn"}, {"Other", "StandIn"}},
         {"StandIn@installed", "Other@system"}},
        {"the user's folder alone", {none, {"Mine"}, none, none}, {"Mine@user"}},
        {"the folder beside the program wins when it exists",
         {{"Portable"}, {"Mine"}, {"StandIn"}, none},
         {"Portable@beside"}},
        {"an empty folder beside the program still wins", {{}, {"Mine"}, {"StandIn"}, none}, {}},
        {"an existing but empty user folder lists the installed files",
         {none, {}, {"StandIn"}, none},
         {"StandIn@installed"}},
        {"no folder at all", {none, none, none, none}, {"(none)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(listing(make(c.layout)), c.files);
    }
}

// A path comes back even when the file exists nowhere. A folder beside the program settles the
// answer whether or not it holds the file; otherwise the user's folder and then the installed ones
// are tried, and the user's folder is the fallback.
TEST_F(CollectionLookup, FileInTheFolders) {
    const QStringList none{"-"};
    const QString list = QStringLiteral("emulators.ini");
    struct Case {
        const char* label;
        Layout layout;
        const char* found; // where() of the path returned
    } const cases[] = {
        {"the installed list", {none, none, {"emulators.ini"}, {"emulators.ini"}}, "installed"},
        {"the user's copy goes first", {none, {"emulators.ini"}, {"emulators.ini"}, none}, "user"},
        {"a later installed folder", {none, {}, {}, {"emulators.ini"}}, "system"},
        {"none: where the user would put it", {none, none, none, none}, "user"},
        {"beside the program", {{"emulators.ini"}, {"emulators.ini"}, none, none}, "beside"},
        {"a portable copy without the list looks no further",
         {{"StandIn"}, {"emulators.ini"}, {"emulators.ini"}, none},
         "beside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CollectionFolders folders = make(c.layout);
        const QString path = collectionFilePath(folders, list);
        EXPECT_EQ(QFileInfo(path).fileName(), list);
        EXPECT_EQ(where(folders, path), QString::fromLatin1(c.found));
    }
}

/// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
public:
    // had_ is kept apart from old_ because qgetenv returns an empty array both for an unset
    // variable and for an empty one. Both are read before the body overwrites the variable. Only
    // the pointer to the name is stored, so the name must outlive the object, as a string literal
    // does.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // A copy would put the old value back a second time, possibly over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The variables must be set before forProgramIn runs. XDG_DATA_HOME decides the user's folder
// here, not HOME, and the trailing slash of "/usr/share/" does not show in the result. None of
// these folders is created, so the paths are given without regard to whether they exist.
TEST(CollectionFolders, ForAProgramFollowTheDataFolders) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString prefix = root.path();
    const ScopedEnv home("HOME", QFile::encodeName(prefix + "/home"));
    const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(prefix + "/data"));
    // The program's own prefix among the system's data folders is not listed twice.
    const ScopedEnv dataDirs("XDG_DATA_DIRS",
                             QFile::encodeName(prefix + "/share:" + prefix + "/usr/share/"));

    const CollectionFolders folders = CollectionFolders::forProgramIn(prefix + "/bin");
    EXPECT_EQ(folders.besideProgram, prefix + "/bin/ini");
    EXPECT_EQ(folders.user, prefix + "/data/tobimaru/ini");
    EXPECT_EQ(folders.installed,
              (QStringList{prefix + "/share/tobimaru/ini", prefix + "/usr/share/tobimaru/ini"}));
    EXPECT_EQ(folders.all(),
              (QStringList{folders.besideProgram, folders.user} + folders.installed));
}

} // namespace
} // namespace tobimaru
