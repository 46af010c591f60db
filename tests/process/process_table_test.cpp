/*
 * Covers the path from a process snapshot to the lines of the process list and back.
 * walkProcessSnapshot() visits the entries, AddProcessItem() decodes one into a table row,
 * ListProcess() fills the table and reports failures through the prompter, and processListLines()
 * turns the rows into text. The remaining functions take such a line apart again to get the
 * process id, the image name or the emulator name, so they depend on its exact layout. The fake
 * API supplies the processes and makes single steps fail.
 */
#include "process/process_table.h"

#include "fake/fake_process_api.h"
#include "fake/forwarding_process_api.h"
#include "process/process_messages.h"
#include "process/process_snapshot.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;

// The name is what follows the last backslash: a path ending in one gives an empty name, and a
// path without any is returned whole.
TEST(ProcessTable, ExeNamePart) {
    struct Case {
        QString path;
        QString name;
        const char* label;
    };
    const Case cases[] = {
        {QStringLiteral("C:\\Program Files\\bleem!\\BLEEM!.EXE"), QStringLiteral("BLEEM!.EXE"),
         "full path"},
        {QStringLiteral("TNKXFS.DAT"), QStringLiteral("TNKXFS.DAT"), "no backslash"},
        {QStringLiteral("\\x"), QStringLiteral("x"), "leading backslash"},
        {QStringLiteral("C:\\dir\\"), QString(), "trailing backslash"},
        {QStringLiteral("/usr/bin/wine"), QStringLiteral("/usr/bin/wine"), "slashes do not cut"},
        {QString(), QString(), "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ExeNamePart(c.path), c.name);
    }
}

TEST(ProcessTable, AddProcessItemDecodesTheFieldUpToItsNul) {
    struct Case {
        std::string field;
        QString name;
        const char* label;
    };
    // The first field passes its length, 26, because a string built from the bare literal would
    // stop at the NUL after 17 characters. In the next two, cutting at a 0x5C byte before decoding
    // would split a character in half, so the text has to be decoded first and cut afterwards.
    const Case cases[] = {
        {std::string("C:\\EMU\\TNKXFS.DAT\0old\\junk", 26), QStringLiteral("TNKXFS.DAT"),
         "backslash among the bytes after the NUL"},
        // "ソフト" is 83 5C 83 74 83 67: its first trail byte is 0x5C.
        {"C:\\\x83\x5C\x83\x74\x83\x67\\BLEEM!.EXE", QStringLiteral("BLEEM!.EXE"),
         "folder with a 0x5C trail byte"},
        {"\x83\x5C\x83\x74\x83\x67.exe", QStringLiteral("ソフト.exe"),
         "name with a 0x5C trail byte stays whole"},
        {std::string(260, 'A'), QString(260, QChar(u'A')), "field without NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::ProcessEntry entry;
        entry.processId = 7;
        // The copy brings no terminator of its own. With 260 characters the decoder meets no NUL
        // and must stop at the end of the field.
        std::copy(c.field.begin(), c.field.end(), entry.exeFile.begin());
        ProcessTableT table;
        AddProcessItem(table, entry);
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0].ImageName, c.name);
        EXPECT_EQ(table[0].ProcessId, 7u);
    }
}

TEST(ProcessTable, ListProcessFailures) {
    struct Case {
        bool failSnapshot;
        bool noProcesses;
        bool failClose;
        QString message;
        QString title;
        std::size_t entries;
        const char* label;
    };
    // Each row expects exactly one message. When there is no entry and the close fails too, the
    // missing entry is the one reported. A failed close on its own still leaves both entries in
    // the table.
    const Case cases[] = {
        {true, false, false, msg::kSnapshotFailed, msg::kSnapshotFailedTitle, 0, "no snapshot"},
        {false, true, false, msg::kNoProcess, msg::kNoProcessTitle, 0, "no first entry"},
        {false, true, true, msg::kNoProcess, msg::kNoProcessTitle, 0, "no entry, close fails"},
        {false, false, true, msg::kSnapshotCloseFailed, msg::kSnapshotCloseFailedTitle, 2,
         "close fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessApi api;
        if (!c.noProcesses) {
            api.addProcess(0x10, "a.exe");
            api.addProcess(0x20, "b.exe");
        }
        api.failSnapshot = c.failSnapshot;
        api.failCloseSnapshot = c.failClose;
        RecordingPrompter prompter;
        // The table starts with a leftover row, so the cases expecting 0 entries also prove that
        // ListProcess clears it, even when no snapshot could be taken.
        ProcessTableT table = {{QStringLiteral("stale"), 1}};
        ListProcess(api, table, prompter);
        EXPECT_EQ(table.size(), c.entries);
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text, c.message);
        EXPECT_EQ(prompter.calls[0].title, c.title);
        EXPECT_EQ(prompter.calls[0].buttons, Buttons::Ok);
    }
}

/// Counts the snapshots released through it.
class ClosingSpy : public platform::ForwardingProcessApi {
public:
    using ForwardingProcessApi::ForwardingProcessApi;
    int closed = 0;
    // Counts the call before forwarding it, so a release that fails is counted too.
    bool closeSnapshot(platform::SnapshotHandle snapshot) override {
        ++closed;
        return ForwardingProcessApi::closeSnapshot(snapshot);
    }
};

TEST(SnapshotWalkTest, VisitsInOrderUntilToldToStopAndAlwaysReleasesTheSnapshot) {
    const struct {
        int processes;
        bool failSnapshot;
        bool failClose;
        platform::ProcessId stopAt; // 0: never stop
        std::vector<platform::ProcessId> visited;
        // The values stand for taken, anyEntry and closed, in that order: {true, false, true} is a
        // snapshot that was taken, held nothing and was released.
        SnapshotWalk walk;
        int closes;
        const char* label;
    } cases[] = {
        {3, false, false, 0, {1, 2, 3}, {true, true, true}, 1, "every entry"},
        {3, false, false, 2, {1, 2}, {true, true, true}, 1, "stopped at the second"},
        {0, false, false, 0, {}, {true, false, true}, 1, "no entry: released all the same"},
        {3, false, true, 1, {1}, {true, true, false}, 1, "release fails"},
        {3, true, false, 0, {}, {false, false, false}, 0, "no snapshot: nothing to release"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessApi fake;
        for (int i = 1; i <= c.processes; ++i)
            fake.addProcess(static_cast<platform::ProcessId>(i), "x.exe");
        fake.failSnapshot = c.failSnapshot;
        fake.failCloseSnapshot = c.failClose;
        // The walk goes through the spy, which passes its calls on to the fake, so the failures
        // set above still take effect.
        ClosingSpy api(fake);
        std::vector<platform::ProcessId> visited;
        const SnapshotWalk walk = walkProcessSnapshot(api, [&](const platform::ProcessEntry& e) {
            visited.push_back(e.processId);
            // Returning false ends the walk after the current entry, so stopping at 2 still lists
            // 2 as visited. Ids start at 1, so a stopAt of 0 matches none of them. An early stop
            // must release the snapshot just as a full walk does.
            return e.processId != c.stopAt;
        });
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(walk.taken, c.walk.taken);
        EXPECT_EQ(walk.anyEntry, c.walk.anyEntry);
        EXPECT_EQ(walk.closed, c.walk.closed);
        EXPECT_EQ(api.closed, c.closes);
    }
}

TEST(ProcessTable, ListProcessKeepsSnapshotOrderPastOneHundred) {
    FakeProcessApi api;
    // The ids fall from 1000 to 851 while the names count up, so a table sorted by id would not
    // pass for one in snapshot order.
    for (std::uint32_t i = 0; i < 150; ++i)
        api.addProcess(1000 - i, "C:\\bin\\p" + std::to_string(i) + ".exe");
    // Id 997 was the fourth entry. Without it 149 rows are left, index 3 holds 996, and p149.exe
    // with id 851 moves to index 148.
    api.exitProcess(1000 - 3);
    RecordingPrompter prompter;
    ProcessTableT table;
    EXPECT_TRUE(ListProcess(api, table, prompter));
    EXPECT_TRUE(prompter.calls.empty());
    ASSERT_EQ(table.size(), 149u);
    EXPECT_EQ(table[0].ProcessId, 1000u);
    EXPECT_EQ(table[3].ProcessId, 1000u - 4) << "the ended process is gone";
    EXPECT_EQ(table[148].ImageName, QStringLiteral("p149.exe"));
    EXPECT_EQ(table[148].ProcessId, 1000u - 149);
}

TEST(ProcessTable, ListLines) {
    const ProcessTableT table = {{QStringLiteral("TNKXFS.DAT"), 0x12C},
                                 {QStringLiteral("BLEEM!.EXE"), 0x80001234},
                                 {QString(), 0}};
    // A line is the id as eight upper-case hex digits padded with zeros, a colon and the image
    // name. An empty name leaves the colon at the end.
    EXPECT_EQ(processListLines(table),
              QStringList({QStringLiteral("0000012C:TNKXFS.DAT"),
                           QStringLiteral("80001234:BLEEM!.EXE"), QStringLiteral("00000000:")}));
    EXPECT_EQ(pidFromListLine(QStringLiteral("0000012C:TNKXFS.DAT")), 0x12Cu);
    // This id has its top bit set and must come back as an unsigned value, not a negative one.
    EXPECT_EQ(pidFromListLine(QStringLiteral("80001234:BLEEM!.EXE")), 0x80001234u);
    // The ninth character is a valid hex digit here; reading it as well would give 0xABCD9.
    EXPECT_EQ(pidFromListLine(QStringLiteral("0000ABCD9:x")), 0xABCDu) << "first 8 only";
}

TEST(ProcessTable, EmulatorNameFromLine) {
    // The two old names by their exact tail; any other line by its own image name.
    struct Case {
        const char* line;
        const char* name;
        const char* image;
        // Equals the emulator name where there is one and the image name otherwise: XTNKXFS.DAT
        // gives TNKXFS.DAT, while duckstation-qt gives itself.
        const char* codeTarget;
    };
    // The tail match is exact, so lower case, a missing exclamation mark or a trailing space gives
    // no emulator name, while a letter in front does no harm. A colon inside the image name
    // belongs to it. The last line has nine characters and no id, and all three results are empty.
    const Case cases[] = {
        {"0000012C:TNKXFS.DAT", "TNKXFS.DAT", "TNKXFS.DAT", "TNKXFS.DAT"},
        {"80001234:BLEEM!.EXE", "BLEEM!.EXE", "BLEEM!.EXE", "BLEEM!.EXE"},
        {"0000012C:tnkxfs.dat", "", "tnkxfs.dat", "tnkxfs.dat"},
        {"00000010:BLEEM.EXE", "", "BLEEM.EXE", "BLEEM.EXE"},
        {"00000010:Bleem!.exe", "", "Bleem!.exe", "Bleem!.exe"},
        {"00000010:TNKXFS.DAT ", "", "TNKXFS.DAT ", "TNKXFS.DAT "},
        {"00000010:XTNKXFS.DAT", "TNKXFS.DAT", "XTNKXFS.DAT", "TNKXFS.DAT"},
        {"00000010:duckstation-qt", "", "duckstation-qt", "duckstation-qt"},
        {"00000010:My Emu: Deluxe.exe", "", "My Emu: Deluxe.exe", "My Emu: Deluxe.exe"},
        {"00000010:", "", "", ""},
        {"BLEEM!.EX", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromLatin1(c.line);
        EXPECT_EQ(emulatorNameFromLine(line), QString::fromLatin1(c.name));
        EXPECT_EQ(imageNameFromLine(line), QString::fromLatin1(c.image));
        EXPECT_EQ(codeTargetFromLine(line), QString::fromLatin1(c.codeTarget));
    }
}

} // namespace
} // namespace tobimaru
