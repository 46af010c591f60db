/*
 * Checks how codes reach an emulator's memory, using a fake of the process calls that keeps memory
 * in the test and counts writes, opens and snapshots. A text is first parsed, then PokeCode writes
 * it through a handle the caller has already opened; a repeat pair is turned into such a text by
 * MakeRangeText before that. The tests compare the result, the bytes in memory and the call
 * counts, so a right result reached by a wrong route fails too. The later tests look up processes
 * by the file name in a snapshot, which needs no handle.
 */
#include "codes/code_line.h"
#include "codes/poke_code.h"
#include "fake/fake_process_api.h"
#include "process/process_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tobimaru {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::FakeProcessApi;

constexpr platform::ProcessId kEmulator = 10;
// Not zero, and equal to none of the bytes the fixture's cases write, so a stray write into the
// window shows up.
constexpr std::uint8_t kBackground = 0xEE;
// Console RAM window of the worked example: base field 00A1B300, code address 012345.
constexpr std::uint64_t kWindow = 0xA2D540;
// The cases start at offset 5 and reach offset 14 at most, which leaves untouched bytes on both
// sides to compare.
constexpr std::size_t kWindowSize = 0x20;
const QString kBase = QStringLiteral("00A1B300");
const QString kImage = QStringLiteral("BLEEM!.EXE");

// Gives each test one emulator process with a single 4 KiB region, A2D000 to A2DFFF, and one open
// handle to it. The table tests run many cases on the same instance, so they must reset the memory
// and the counters themselves.
class PokeCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        api.addProcess(kEmulator, "C:\\Program Files\\bleem\\BLEEM!.EXE");
        api.addRegion(kEmulator, 0xA2D000, 0x1000, platform::protect::ReadWrite,
                      platform::RegionState::Commit, kBackground);
        // This opening is counted by the fake as well, so a test that expects no opens has to
        // clear the counters first.
        handle = api.openProcess(platform::kProcessAllAccess, false, kEmulator);
        // A fatal failure here keeps the test body from running with a useless handle.
        ASSERT_NE(handle, 0);
    }

    // A text that does not parse is recorded as a failure and then answered with FormatError, so
    // the empty optional is never dereferenced.
    PokeResult poke(const char* text) {
        const auto parsed = parsePokeText(QString::fromUtf8(text));
        EXPECT_TRUE(parsed) << text;
        return parsed ? PokeCode(api, handle, *parsed) : PokeResult{PokeResult::FormatError, 0};
    }

    /// The window's expected contents: the background with `writes` (offset -> byte) applied.
    static Bytes windowWith(const std::map<std::size_t, std::uint8_t>& writes) {
        // Starts from the full background, so comparing with it also proves that the bytes not
        // named in the map were left alone.
        Bytes bytes(kWindowSize, kBackground);
        for (auto [offset, value] : writes)
            bytes[offset] = value;
        return bytes;
    }
    // Goes by process id and not by the handle under test.
    Bytes window() { return api.peek(kEmulator, kWindow, kWindowSize); }

    FakeProcessApi api;
    platform::Handle handle = 0;
};

// Data bytes are stored in the order they are written in the text. A range puts copies at start,
// start + step and so on while the copy's start is not above the end, and the step defaults to the
// data length. A2D545>A2D54B-3412 starts at 5, 7, 9 and B and so fills offsets 5 to 12, one past
// the named end; with the end at A2D54A the last start is 9. An end below the start still counts
// as Written, with 0 bytes.
TEST_F(PokeCodeTest, WritesEachCopyWholeWithOneWriteAndLeavesTheHandleOpen) {
    const struct {
        const char* text;
        std::map<std::size_t, std::uint8_t> bytes;
        const char* label;
    } cases[] = {
        {"A2D545-CDAB", {{5, 0xCD}, {6, 0xAB}}, "16-bit worked example"},
        {"A2D545-EF", {{5, 0xEF}}, "8-bit worked example"},
        {"a2d545-cdab", {{5, 0xCD}, {6, 0xAB}}, "lower case"},
        {"A2D545-ABC", {{5, 0x0A}, {6, 0xBC}}, "odd data: 0A BC"},
        {"A2D545>A2D54B-3412",
         {{5, 0x34},
          {6, 0x12},
          {7, 0x34},
          {8, 0x12},
          {9, 0x34},
          {10, 0x12},
          {11, 0x34},
          {12, 0x12}},
         "range"},
        {"A2D545>A2D54A-3412",
         {{5, 0x34}, {6, 0x12}, {7, 0x34}, {8, 0x12}, {9, 0x34}, {10, 0x12}},
         "no copy starts above E"},
        {"A2D545>A2D54D:4-3412",
         {{5, 0x34}, {6, 0x12}, {9, 0x34}, {10, 0x12}, {13, 0x34}, {14, 0x12}},
         "stepped"},
        {"A2D545>A2D54B:0-3412", {{5, 0x34}, {6, 0x12}}, "step 0: one copy, no endless loop"},
        {"A2D54B>A2D545-3412", {}, "end below start writes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Wipes what the case before wrote. It comes ahead of the counter reset, so preparing the
        // window cannot count as part of the case.
        api.poke(kEmulator, kWindow, Bytes(kWindowSize, kBackground));
        api.counters = {};
        const PokeResult result = poke(c.text);
        EXPECT_EQ(result.kind, PokeResult::Written);
        EXPECT_EQ(result.bytesWritten, static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(window(), windowWith(c.bytes));
        // One write per copy, so a game never reads half of a value.
        const int width = parsePokeText(QString::fromUtf8(c.text))->byteCount();
        // Bytes divided by the width give the number of copies: 8 bytes of 2-byte data must take 4
        // writes, and an empty map takes none.
        EXPECT_EQ(api.counters.writes, static_cast<int>(c.bytes.size()) / width);
        // The writer neither looks the process up nor opens or closes a handle: the caller's
        // handle serves the next code too.
        EXPECT_EQ(api.counters.snapshots, 0);
        EXPECT_EQ(api.counters.opens, 0);
        // The one handle is the one SetUp opened.
        EXPECT_EQ(api.openHandleCount(), 1);
    }
}

// Such texts fail in the parser, so PokeCode never receives them. Bad data digits are different:
// they parse and are found on writing, as the next test shows.
TEST_F(PokeCodeTest, TextsMalformedBeforeTheDataGiveNothingToWrite) {
    for (const char* text : {"A2D545", "A2D545-", "A2D545-AB>CD", "XYZ-AB", "A2D545>A2D54B:-AB"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parsePokeText(QString::fromUtf8(text)));
    }
}

// The pairs are AB, CD, XY and 12. Two good ones stand before the bad one, so the whole data must
// be checked before the first write, not pair by pair along the way.
TEST_F(PokeCodeTest, NonHexPairIsAFormatErrorThatWritesNothing) {
    // Half a value written into a game is worse than none.
    const PokeResult result = poke("A2D545-ABCDXY12");
    EXPECT_EQ(result.kind, PokeResult::FormatError);
    EXPECT_EQ(result.bytesWritten, 0);
    EXPECT_EQ(window(), windowWith({}));
    EXPECT_EQ(api.counters.writes, 0);
}

// The fake reports zero bytes for a write.
TEST_F(PokeCodeTest, FailedWriteStopsWithStatus2) {
    api.writesReportZero = true;
    const PokeResult result = poke("A2D545>A2D54B-3412");
    EXPECT_EQ(result.kind, PokeResult::WriteFailed);
    EXPECT_EQ(result.bytesWritten, 0);
    // The range names four copies; after the first failure the other three are not tried.
    EXPECT_EQ(api.counters.writes, 1);
}

// The region ends at A2DFFF, so two of the four bytes fit. They stay in memory and are counted,
// although the result is a failure.
TEST_F(PokeCodeTest, WriteRunningOffTheRegionKeepsTheBytesBeforeIt) {
    const PokeResult result = poke("A2DFFE-11223344");
    EXPECT_EQ(result.kind, PokeResult::WriteFailed);
    EXPECT_EQ(result.bytesWritten, 2);
    EXPECT_EQ(api.peek(kEmulator, 0xA2DFFE, 2), (Bytes{0x11, 0x22}));
}

// A zero handle is answered before any write is tried, with a result of its own, so a caller can
// tell "no process" from "the write failed".
TEST_F(PokeCodeTest, NoHandleIsStatus1AndAnEndedProcessTakesNothing) {
    const auto text = parsePokeText(QStringLiteral("A2D545-EF"));
    ASSERT_TRUE(text);
    EXPECT_EQ(PokeCode(api, 0, *text).kind, PokeResult::NoProcess);
    EXPECT_EQ(api.counters.writes, 0);
    EXPECT_EQ(window(), windowWith({}));

    // Guards against a write reaching whatever runs after the process the handle was opened to.
    api.exitProcess(kEmulator);
    constexpr platform::ProcessId kRestarted = 11;
    api.addProcess(kRestarted, "BLEEM!.EXE");
    // The new process has memory at the same address, so a write that went by name or address
    // alone would succeed here.
    api.addRegion(kRestarted, 0xA2D000, 0x1000);
    const PokeResult result = PokeCode(api, handle, *text);
    EXPECT_EQ(result.kind, PokeResult::WriteFailed);
    EXPECT_EQ(result.bytesWritten, 0);
    // 00 is what the fresh region holds; EF would mean the old handle had reached the new process.
    EXPECT_EQ(api.peek(kRestarted, 0xA2D545, 1), Bytes{0x00});
}

// The repeat pair writes only the addresses it names: start + k * step, one or two bytes each.
TEST_F(PokeCodeTest, RepeatPairsWriteOnlyTheCopiesTheyName) {
    // In the repeat code the last four digits before the blank are the count and the step:
    // 50000304 means 3 copies, 4 bytes apart, at offsets 5, 9 and 13. A partner starting with 8
    // stores two bytes, low byte first, so 1234 becomes 34 12; one starting with 3 stores just the
    // low byte, EF of 00EF.
    const struct {
        const char* repeat;
        const char* partner;
        std::map<std::size_t, std::uint8_t> bytes;
        const char* label;
    } cases[] = {
        {"50000402 0000",
         "80012345 1234",
         {{5, 0x34},
          {6, 0x12},
          {7, 0x34},
          {8, 0x12},
          {9, 0x34},
          {10, 0x12},
          {11, 0x34},
          {12, 0x12}},
         "step 2: four contiguous copies, as ever"},
        {"50000304 0000",
         "80012345 1234",
         {{5, 0x34}, {6, 0x12}, {9, 0x34}, {10, 0x12}, {13, 0x34}, {14, 0x12}},
         "step 4, count 3: the gaps stay untouched"},
        {"50000302 0000",
         "30012345 00EF",
         {{5, 0xEF}, {7, 0xEF}, {9, 0xEF}},
         "8-bit partner: one byte per copy"},
        {"50000301 0000",
         "30012345 00EF",
         {{5, 0xEF}, {6, 0xEF}, {7, 0xEF}},
         "8-bit partner, step 1"},
        {"50000300 0000", "80012345 1234", {{5, 0x34}, {6, 0x12}}, "step 0: all copies coincide"},
        {"50000002 0000", "80012345 1234", {}, "count 0 writes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        api.poke(kEmulator, kWindow, Bytes(kWindowSize, kBackground));
        api.counters = {};
        const auto text =
            MakeRangeText(QString::fromUtf8(c.repeat), QString::fromUtf8(c.partner), kBase);
        // A count of 0 names no copies, so a missing text is accepted here. In the other rows it
        // would still be caught, as the window check below would find their bytes unwritten.
        if (text) {
            const auto parsed = parsePokeText(*text);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(PokeCode(api, handle, *parsed).kind, PokeResult::Written);
        }
        EXPECT_EQ(window(), windowWith(c.bytes));
        // With step 0 the three copies share one address, and this division expects a single write
        // for them: 2 bytes by 2.
        const int width = QString::fromUtf8(c.partner).startsWith(u'3') ? 1 : 2;
        EXPECT_EQ(api.counters.writes, static_cast<int>(c.bytes.size()) / width);
    }
}

// Regression: offsets within a range must not wrap at 2^32, or a range over the whole address
// space never ends and the last copy's second byte lands at address 0.
TEST(PokeCodeEdges, RangesAtTheTopOfTheAddressSpaceNeitherWrapNorLoop) {
    FakeProcessApi api;
    api.addProcess(kEmulator, "BLEEM!.EXE");
    api.addRegion(kEmulator, 0x0, 0x10);
    api.addRegion(kEmulator, 0x80000000, 0x10);
    // This region's last byte is FFFFFFFF, the highest 32-bit address, and the region at 0 is
    // there to catch anything that wraps round.
    api.addRegion(kEmulator, 0xFFFFF000, 0x1000);
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kEmulator);
    const auto write = [&](const char* text) {
        const auto parsed = parsePokeText(QString::fromUtf8(text));
        EXPECT_TRUE(parsed) << text;
        return parsed ? PokeCode(api, handle, *parsed) : PokeResult{PokeResult::FormatError, 0};
    };

    // Copies start at 0 and 80000000. The next start is 100000000, above the end; kept in 32 bits
    // it would be 0 again and the loop would go on.
    PokeResult result = write("0>FFFFFFFF:80000000-AB");
    EXPECT_EQ(result.kind, PokeResult::Written);
    EXPECT_EQ(result.bytesWritten, 2);
    EXPECT_EQ(api.peek(kEmulator, 0x80000000, 1), Bytes{0xAB});

    result = write("FFFFFFFE>FFFFFFFF-3412");
    EXPECT_EQ(result.kind, PokeResult::Written);
    EXPECT_EQ(api.peek(kEmulator, 0xFFFFFFFE, 2), (Bytes{0x34, 0x12}));

    // 56 goes to the last address and 78 has nowhere to go, so one byte is counted and the write
    // fails.
    result = write("FFFFFFFF-5678");
    EXPECT_EQ(result.kind, PokeResult::WriteFailed);
    EXPECT_EQ(result.bytesWritten, 1);
    EXPECT_EQ(api.peek(kEmulator, 0xFFFFFFFF, 1), Bytes{0x56});
    // AB is still there from the first write; 78 would mean the second byte had wrapped.
    EXPECT_EQ(api.peek(kEmulator, 0x0, 1), Bytes{0xAB});
}

TEST(ProcessesNamed, MatchesTheFileNamePartWithoutRegardToCase) {
    const struct {
        // A std::string, because one field has a NUL in the middle and its length must be given:
        // 17 characters of path, the NUL and 8 more make 26. A plain char pointer would end at the
        // NUL and lose the case. The field holds code page bytes, while the name asked for is
        // UTF-8.
        std::string exeField;
        const char* name;
        bool matches;
        const char* label;
    } cases[] = {
        {"C:\\EMU\\BLEEM!.EXE", "BLEEM!.EXE", true, "full path"},
        {"BLEEM!.EXE", "BLEEM!.EXE", true, "bare name"},
        {"c:\\emu\\bleem!.exe", "BLEEM!.EXE", true, "lower-case image"},
        {"C:\\EMU\\TNKXFS.DAT", "tnkxfs.dat", true, "lower-case name asked for"},
        {std::string("C:\\EMU\\BLEEM!.EXE\0old\\junk", 26), "BLEEM!.EXE", true,
         "a backslash after the NUL is not part of the path"},
        {"C:\\EMU\\\x83\x5C.EXE", "\xE3\x82\xBD.EXE", true,
         "Shift-JIS trail byte 5C is not a backslash"},
        {"C:\\EMU\\BLEEM!.EXE.BAK", "BLEEM!.EXE", false, "longer name"},
        {"C:\\BLEEM!.EXE\\", "BLEEM!.EXE", false, "folder of that name"},
        {"", "BLEEM!.EXE", false, "empty field"},
        {"", "", false, "empty name never matches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessApi api;
        api.addProcess(kEmulator, c.exeField);
        EXPECT_EQ(processesNamed(api, QString::fromUtf8(c.name)),
                  c.matches ? std::vector<platform::ProcessId>{kEmulator}
                            : std::vector<platform::ProcessId>{});
        // Reading the snapshot has to be enough, so that a look-up cannot leak a handle.
        EXPECT_EQ(api.openHandleCount(), 0) << "a look-up opens nothing";
    }
}

TEST(ProcessesNamed, ListsEveryProcessOfTheNameInSnapshotOrder) {
    FakeProcessApi api;
    api.addProcess(30, "C:\\B\\bleem!.exe");
    api.addProcess(5, "C:\\OTHER\\NOTEPAD.EXE");
    // Looking up and opening are separate steps, so a process that refuses to be opened must not
    // vanish from the list.
    api.addProcess(20, "C:\\A\\BLEEM!.EXE", /*openable=*/false);
    api.addProcess(25, "C:\\OTHER\\NOTEPAD.EXE");
    // The fake lists its processes in the order they were added, not by id.
    EXPECT_EQ(processesNamed(api, kImage), (std::vector<platform::ProcessId>{30, 20}))
        << "one that cannot be opened is listed too";
    EXPECT_EQ(processesNamed(api, QStringLiteral("notepad.exe")),
              (std::vector<platform::ProcessId>{5, 25}));
    EXPECT_EQ(api.counters.opens, 0);
}

// Nothing is kept between calls. After the emulator is restarted under a new id, the second call
// must give 11 and not the ended process 10.
TEST(ProcessesNamed, EachCallTakesAFreshSnapshot) {
    FakeProcessApi api;
    api.addProcess(kEmulator, "BLEEM!.EXE");
    EXPECT_EQ(processesNamed(api, kImage), std::vector<platform::ProcessId>{kEmulator});
    api.exitProcess(kEmulator);
    constexpr platform::ProcessId kRestarted = 11;
    api.addProcess(kRestarted, "BLEEM!.EXE");
    EXPECT_EQ(processesNamed(api, kImage), std::vector<platform::ProcessId>{kRestarted});
    EXPECT_EQ(api.counters.snapshots, 2);
    // A failed snapshot gives an empty list, even though the process from the call before is still
    // running.
    api.failSnapshot = true;
    EXPECT_TRUE(processesNamed(api, kImage).empty()) << "no snapshot, no process";
}

// Takes what follows the last backslash. Without one the whole text is the name, and a path ending
// in one has an empty name.
TEST(FileNameHelpers, ExeNamePart) {
    EXPECT_EQ(ExeNamePart(QStringLiteral("C:\\A\\B.EXE")), QStringLiteral("B.EXE"));
    EXPECT_EQ(ExeNamePart(QStringLiteral("B.EXE")), QStringLiteral("B.EXE"));
    EXPECT_EQ(ExeNamePart(QStringLiteral("C:\\A\\")), QString());
}

} // namespace
} // namespace tobimaru
