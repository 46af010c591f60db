#include "codes/code_collection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tobimaru {
namespace {

/// The six-line example file: two sections, a comment in the first, the end mark last.
const QStringList kExample = {"[Infinite energy]", "'Player 1",     "80012345 03E7",
                              "[Max money]",       "30054321 0063", "[]"};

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
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const auto files = collectionFiles(dir.path());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (QStringList{"Alpha", "beta", "zeta"}));

    EXPECT_FALSE(collectionFiles(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(collectionFolderIn(QStringLiteral("/opt/tobimaru/bin")),
              QStringLiteral("/opt/tobimaru/bin/ini"));
    EXPECT_EQ(collectionFolderIn(QStringLiteral("/opt/tobimaru/bin/")),
              QStringLiteral("/opt/tobimaru/bin/ini"));
}

} // namespace
} // namespace tobimaru
