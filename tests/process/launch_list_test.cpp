/*
 * Tests the list of remembered launch commands. One part covers the order, replacement and limit
 * that remember() keeps, and the trip through a settings file with save() and load(). The other
 * covers how a command's typed arguments become a start request and a label.
 */
#include "process/launch_list.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tobimaru {
namespace {

LaunchCommand command(const char* program, const char* arguments) {
    return {QString::fromUtf8(program), QString::fromUtf8(arguments)};
}

TEST(LaunchList, OneEntryPerProgramTheLatestFirstKeptInTheSettingsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder sub does not exist yet, so save() has to create it as well as the file.
    const QString file = dir.filePath(QStringLiteral("sub/launch.ini"));

    LaunchList list;
    list.remember(command("/usr/games/mednafen", "/games/一作目.cue"));
    list.remember(command("/usr/bin/retroarch", "-L core.so game.cue"));
    // Same program as the first call with other arguments: the old entry is replaced and the
    // program moves to the front, leaving 2 entries rather than 3.
    list.remember(command("/usr/games/mednafen", "\"/games/二作目 disc 1.cue\""));
    ASSERT_EQ(list.commands().size(), 2);
    EXPECT_EQ(list.commands()[0], command("/usr/games/mednafen", "\"/games/二作目 disc 1.cue\""));
    EXPECT_EQ(list.commands()[1], command("/usr/bin/retroarch", "-L core.so game.cue"));
    ASSERT_TRUE(list.save(file));

    const LaunchList loaded = LaunchList::load(file);
    EXPECT_EQ(loaded.commands(), list.commands()) << "the same list after a restart";
    EXPECT_TRUE(LaunchList::load(dir.filePath(QStringLiteral("missing.ini"))).commands().isEmpty());
    EXPECT_TRUE(LaunchList::load(QString()).commands().isEmpty());
    EXPECT_FALSE(list.save(QString()));
}

TEST(LaunchList, TheOldestGoesBeyondTheLimit) {
    LaunchList list;
    // The bound is inclusive, so one command more than the limit goes in: /emu/0 drops off and
    // /emu/1 becomes the last.
    for (int i = 0; i <= LaunchList::kMaxEntries; ++i)
        list.remember({QStringLiteral("/emu/%1").arg(i), QString()});
    ASSERT_EQ(list.commands().size(), LaunchList::kMaxEntries);
    EXPECT_EQ(list.commands().front().program,
              QStringLiteral("/emu/%1").arg(LaunchList::kMaxEntries));
    EXPECT_EQ(list.commands().back().program, QStringLiteral("/emu/1"));
}

TEST(LaunchList, AFileEditedByHandLosesItsEmptyAndRepeatedEntries) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("launch.ini"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Entry 2 has no program and entry 3 repeats /a, so one of the three is left, with the first
    // one's arguments x, not y.
    out.write("[Emulators]\nsize=3\n1\\program=/a\n1\\arguments=x\n2\\program=\n"
              "3\\program=/a\n3\\arguments=y\n");
    out.close();
    const LaunchList loaded = LaunchList::load(file);
    ASSERT_EQ(loaded.commands().size(), 1);
    EXPECT_EQ(loaded.commands()[0], command("/a", "x"));
}

TEST(LaunchList, TheArgumentsAreSplitAsTyped) {
    struct Case {
        const char* arguments;
        std::vector<std::string> split;
    } const cases[] = {
        {"", {}},
        {"  game.cue  ", {"game.cue"}},
        {"-L core.so \"/my games/a b.cue\"", {"-L", "core.so", "/my games/a b.cue"}},
        {"\"\"\"quoted\"\"\"", {"\"quoted\""}}, // a literal quote is three
        {"/ゲーム/一作目.cue", {"/ゲーム/一作目.cue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const platform::StartRequest request =
            command("/usr/games/mednafen", c.arguments).request();
        EXPECT_EQ(request.program, "/usr/games/mednafen");
        EXPECT_EQ(request.arguments, c.split);
    }
    // The label is the program's file name and the trimmed arguments, with no trailing space when
    // there are none.
    EXPECT_EQ(command("/usr/games/mednafen", " a.cue ").label(), QStringLiteral("mednafen a.cue"));
    EXPECT_EQ(command("/usr/games/mednafen", "").label(), QStringLiteral("mednafen"));
}

} // namespace
} // namespace tobimaru
